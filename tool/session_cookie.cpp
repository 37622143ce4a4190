/*
 * Obtains the session cookie and logs in with it. An existing COOKIE_FILE is read and stripped;
 * otherwise the user is asked, the answer is reduced to the cookie value, and the file is created
 * before the value is returned. The login step turns a rejected cookie into a message naming the
 * file to delete.
 */
#include "tool/session_cookie.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tool/console.hpp"
#include "tool/names.hpp"
#include "velmora/error.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

// Takes the error as an argument because a close before the call may overwrite errno.
[[noreturn]] void fail(int error, const std::string& path) {
  throw std::system_error(error, std::generic_category(), "cannot create " + path);
}

}  // namespace

std::string strip_white_space(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  // Without this return, substr would throw for a text that is empty or all white space.
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return std::string(text.substr(first, last - first + 1));
}

void create_private_file(const std::string& path, std::string_view content) {
  // O_EXCL also refuses a symbolic link at the path; the mode applies from creation on.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail(errno, path);
  // The umask can only remove bits; fchmod makes the owner's read and write certain.
  if (::fchmod(fd, 0600) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error, path);
  }
  // write may accept fewer bytes than asked: if 4 of 10 are taken, the next round sends the other
  // 6.
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      // A signal interrupted the call before it wrote anything, so the same bytes are tried again.
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(error, path);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) fail(errno, path);
}

std::string cookie_from_answer(std::string_view answer) {
  constexpr std::string_view kNamePrefix = "ACT_SSO_COOKIE=";
  std::string pasted = strip_white_space(answer);
  if (pasted.empty()) return "";
  // The stripped copy serves only the tests for emptiness and the name; an answer without the name
  // is returned with its outer spaces.
  if (!pasted.starts_with(kNamePrefix)) return std::string(answer);
  std::string value = strip_white_space(std::string_view(pasted).substr(kNamePrefix.size()));
  // Strips again after each semicolon, so "abc ;" becomes "abc " and then "abc", while a lone ";"
  // ends up empty and counts as no answer.
  while (!value.empty() && value.back() == ';') {
    value.pop_back();
    value = strip_white_space(value);
  }
  return value;
}

std::string obtain_session_cookie() {
  if (std::filesystem::exists(COOKIE_FILE)) {
    return strip_white_space(read_file_text(COOKIE_FILE));
  }
  for (int attempt = 0; attempt < kCookieAttempts; ++attempt) {
    std::string cookie = cookie_from_answer(ask_secret(kCookiePrompt));
    // An empty answer uses up one attempt and leaves no file behind.
    if (cookie.empty()) continue;
    create_private_file(COOKIE_FILE, cookie);
    return cookie;
  }
  throw std::runtime_error("no cookie was entered (asked " + std::to_string(kCookieAttempts) +
                           " times); " + COOKIE_FILE + " was not written");
}

void log_in(velmora::API& api, const std::string& cookie) {
  try {
    api.login(cookie);
  } catch (const velmora::Error& error) {
    // The login's own failures for an answer that is no status object begin so.
    const bool rejected = dynamic_cast<const velmora::InvalidToken*>(&error) != nullptr ||
                          std::string_view(error.what()).starts_with("the login answer");
    // Other errors go on with their original type. The test above depends on the wording of the
    // message, so the two must change together.
    if (!rejected) throw;
    const std::string path = std::filesystem::absolute(COOKIE_FILE).string();
    throw std::runtime_error("the cookie in " + path + " was not accepted (" + error.what() +
                             "): delete " + path + " and run again to paste a fresh one");
  }
}

}  // namespace velmora::tool
