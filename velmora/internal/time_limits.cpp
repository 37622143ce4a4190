/*
 * Keeps two process-wide limits that the getters return by value, so a setter changes what later
 * calls see and leaves a limit already fetched as it was.
 */
#include "velmora/internal/time_limits.hpp"

namespace velmora::internal {
namespace {

std::chrono::milliseconds request_limit = std::chrono::seconds(30);
std::chrono::milliseconds login_limit = std::chrono::seconds(120);

}  // namespace

std::chrono::milliseconds request_time_limit() { return request_limit; }
std::chrono::milliseconds login_time_limit() { return login_limit; }
void set_request_time_limit(std::chrono::milliseconds limit) { request_limit = limit; }
void set_login_time_limit(std::chrono::milliseconds limit) { login_limit = limit; }

}  // namespace velmora::internal
