/*
 * Builds the session that callers share: request headers, starting cookies and service addresses,
 * taken from the environment or from defaults. The one instance is created on first use and kept
 * in a static slot. Two helpers work on any cookie map, writing it as a header value and merging
 * received cookies into it within limits.
 */
#include "velmora/internal/session.hpp"

#include <cstdlib>

namespace velmora::internal {
namespace {

// Removes every slash at the end, so that a path starting with a slash can be appended without
// doubling it.
std::string without_trailing_slashes(std::string_view address) {
  std::string text(address);
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string from_environment(const char* name, std::string_view fallback) {
  // A variable that is set but empty counts as unset and gives the fallback.
  const char* value = std::getenv(name);
  return without_trailing_slashes(value != nullptr && *value != '\0' ? std::string_view(value)
                                                                     : fallback);
}

// Returns the slot by reference so that session() can fill it and the reset can replace its
// content.
std::unique_ptr<Session>& session_slot() {
  static std::unique_ptr<Session> slot;
  return slot;
}

}  // namespace

Session::Session()
    : Session(from_environment("VELMORA_API_ORIGIN", kDefaultApiOrigin),
              from_environment("VELMORA_MAPPINGS_URL", ""), kDefaultUserAgent) {}

Session::Session(std::string_view api_origin, std::string_view mappings_url,
                 std::string_view user_agent)
    : request_headers{
          {"content-type", "application/json"},
          {"user-agent", std::string(user_agent)},
          {"Accept", "application/json"},
          {"Connection", "Keep-Alive"},
      },
      cookies{
          {"new_SiteId", "cod"},
          {"ACT_SSO_LOCALE", "en_US"},
          {"country", "US"},
          {"ACT_SSO_COOKIE_EXPIRY", "5181077577808"},
      },
      base_url(without_trailing_slashes(api_origin) + "/api/papi-client"),
      mappings_url(without_trailing_slashes(mappings_url)) {}

Session& session() {
  auto& slot = session_slot();
  if (!slot) slot = std::make_unique<Session>();
  return *slot;
}

// Destroys the previous session, so references obtained from session() earlier must not be used
// afterwards. The environment is read again.
void reset_session_for_testing() { session_slot() = std::make_unique<Session>(); }

std::string cookie_header(const TextMap& cookies) {
  std::string header;
  for (const auto& [name, value] : cookies) {
    // Separates pairs without a trailing separator: two cookies give "a=1; b=2", an empty map
    // gives an empty text.
    if (!header.empty()) header += "; ";
    header += name;
    header += '=';
    header += value;
  }
  return header;
}

void merge_cookies(TextMap& cookies, const std::vector<Cookie>& set_cookies) {
  for (const Cookie& cookie : set_cookies) {
    // An oversized cookie is skipped, and a value already held under its name stays.
    if (cookie.name.size() + cookie.value.size() > kMaxCookieBytes) continue;
    // A full map takes no new names but still updates those it has.
    if (cookies.size() >= kMaxSessionCookies && !cookies.contains(cookie.name)) continue;
    cookies.set(cookie.name, cookie.value);
  }
}

}  // namespace velmora::internal
