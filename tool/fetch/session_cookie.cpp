/*
 * Gets the session cookie for a run and logs in with it. The cookie comes from the cookie file
 * when there is one, otherwise from a prompt whose answer is cleaned of a pasted name and then
 * stored. The login turns failures into messages that tell the user whether to replace the stored
 * cookie or to keep it and try later; it does not change the file itself.
 */
#include "tool/fetch/session_cookie.hpp"

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "tool/cli/console.hpp"
#include "tool/fetch/error_description.hpp"
#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/ascii.hpp"

namespace velmora::tool {

std::string cookie_from_answer(std::string_view answer) {
  constexpr std::string_view kNamePrefix = "ACT_SSO_COOKIE=";
  const std::string_view pasted = strip_ascii_whitespace(answer);
  if (pasted.empty()) return "";
  // The prefix includes the "=", so "ACT_SSO_COOKIE_EXPIRY=5" does not match and is returned
  // whole.
  if (!pasted.starts_with(kNamePrefix)) return std::string(answer);
  std::string_view value = strip_ascii_whitespace(pasted.substr(kNamePrefix.size()));
  // White space is stripped again after each ";": "abc ; ;" becomes "abc ;" and then "abc".
  while (!value.empty() && value.back() == ';') {
    value = strip_ascii_whitespace(value.substr(0, value.size() - 1));
  }
  return std::string(value);
}

std::string obtain_session_cookie() {
  // symlink_status does not follow links, so even a link to nothing counts as a cookie file and is
  // not prompted over.
  if (std::filesystem::exists(std::filesystem::symlink_status(COOKIE_FILE))) {
    return std::string(strip_ascii_whitespace(read_private_file(COOKIE_FILE, std::cerr)));
  }
  for (int attempt = 0; attempt < kCookieAttempts; ++attempt) {
    std::string cookie = cookie_from_answer(ask_secret(kCookiePrompt));
    if (cookie.empty()) continue;
    create_private_file(COOKIE_FILE, cookie);
    return cookie;
  }
  throw std::runtime_error("no cookie was entered (asked " + std::to_string(kCookieAttempts) +
                           " times); " + COOKIE_FILE + " was not written");
}

void log_in_with_cookie(velmora::API& api, const std::string& cookie) {
  try {
    api.login(cookie);
  } catch (const velmora::Error& error) {
    const bool invalid_token = dynamic_cast<const velmora::InvalidToken*>(&error) != nullptr;
    // The login's own failures for an answer that is no status object begin so.
    const bool rejected =
        invalid_token || std::string_view(error.what()).starts_with("the login answer");
    if (!rejected) throw;
    const std::string path = std::filesystem::absolute(COOKIE_FILE).string();
    const auto* answer = dynamic_cast<const velmora::LoginAnswer*>(&error);
    // Stays 0 for an error that is no LoginAnswer, so the branches below use answer only when it
    // is not null.
    const unsigned status = answer != nullptr ? answer->http_status() : 0;
    // A refusal for the moment (too many requests, the service unavailable),
    // whatever its body says, a server error, or an error page where the API's
    // answer should be says nothing about the cookie.
    if (status == 429 || status == 503) {
      throw std::runtime_error("the server refused the login for now (" +
                               http_status_text(status, answer->reason_phrase()) +
                               "); the cookie in " + path + " was kept: try again later");
    }
    // A 403 without InvalidToken ends here and keeps the cookie; with InvalidToken it falls
    // through to the advice to delete it.
    if (status >= 500 || (status >= 400 && !invalid_token)) {
      throw std::runtime_error("the server failed at the login (" +
                               http_status_text(status, answer->reason_phrase()) +
                               "); the cookie in " + path + " was kept: try again later");
    }
    throw std::runtime_error("the cookie in " + path + " was not accepted (" + error.what() +
                             "): delete " + path + " and run again to paste a fresh one");
  }
}

}  // namespace velmora::tool
