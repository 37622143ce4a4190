#include "tool/session_cookie.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tool/console.hpp"
#include "tool/names.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

[[noreturn]] void fail(int error, const std::string& path) {
  throw std::system_error(error, std::generic_category(), "cannot create " + path);
}

}  // namespace

std::string strip_white_space(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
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
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(error, path);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) fail(errno, path);
}

std::string obtain_session_cookie() {
  if (std::filesystem::exists(COOKIE_FILE)) {
    return strip_white_space(read_file_text(COOKIE_FILE));
  }
  std::string cookie = ask_secret(kCookiePrompt);
  create_private_file(COOKIE_FILE, cookie);
  return cookie;
}

}  // namespace velmora::tool
