#include "velmora/internal/session.hpp"

#include <cstdlib>

namespace velmora::internal {
namespace {

std::string from_environment(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  std::string text = value != nullptr && *value != '\0' ? value : std::string(fallback);
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::unique_ptr<Session>& session_slot() {
  static std::unique_ptr<Session> slot;
  return slot;
}

}  // namespace

Session::Session()
    : request_headers{
          {"content-type", "application/json"},
          {"user-agent",
           "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/74.0.3729.169 Safari/537.36"},
          {"Accept", "application/json"},
          {"Connection", "Keep-Alive"},
      },
      cookies{
          {"new_SiteId", "cod"},
          {"ACT_SSO_LOCALE", "en_US"},
          {"country", "US"},
          {"ACT_SSO_COOKIE_EXPIRY", "5181077577808"},
      },
      base_url(from_environment("VELMORA_API_ORIGIN", kDefaultApiOrigin) + "/api/papi-client"),
      mappings_url(from_environment("VELMORA_MAPPINGS_URL", "")) {}

Session& session() {
  auto& slot = session_slot();
  if (!slot) slot = std::make_unique<Session>();
  return *slot;
}

void reset_session_for_testing() { session_slot() = std::make_unique<Session>(); }

std::string cookie_header(const TextMap& cookies) {
  std::string header;
  for (const auto& [name, value] : cookies) {
    if (!header.empty()) header += "; ";
    header += name;
    header += '=';
    header += value;
  }
  return header;
}

void merge_cookies(TextMap& cookies, const std::vector<Cookie>& set_cookies) {
  for (const Cookie& cookie : set_cookies) {
    if (cookie.name.size() + cookie.value.size() > kMaxCookieBytes) continue;
    if (cookies.size() >= kMaxSessionCookies && !cookies.contains(cookie.name)) continue;
    cookies.set(cookie.name, cookie.value);
  }
}

}  // namespace velmora::internal
