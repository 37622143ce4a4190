/*
 * Puts the complete new content in a temporary next to the target, already with its final mode,
 * and leaves the rename to the caller. Errors travel as errno values until the temporary has been
 * removed, then become an exception naming the target.
 */
#include "tool/internal/temporary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmora::tool::internal {
namespace {

mode_t mode_for(const std::filesystem::path& target) {
  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
  // The umask can only be read by setting it, so it is set to 0 and put straight back; 022 gives
  // 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Returns 0 or the errno of the failure.
int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part of the data; the loop continues with the rest.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

std::filesystem::path directory_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

void throw_write_error(int error, const std::filesystem::path& target) {
  throw std::system_error(error, std::generic_category(), "cannot write " + target.string());
}

std::string write_temporary_beside(const std::filesystem::path& target, std::string_view content,
                                   Sync sync) {
  // For stats/a.json the template is stats/.a.json.XXXXXX, whose X's mkstemp replaces in place.
  // Sharing the directory lets the later rename stay within one file system.
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temporary = (directory_of(target) / name).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw_write_error(errno, target);
  int error = write_all(fd, content);
  // mkstemp creates the file readable and writable by its owner only, so the mode is set
  // explicitly.
  if (error == 0 && ::fchmod(fd, mode_for(target)) != 0) error = errno;
  if (error == 0 && sync == Sync::kNow && ::fsync(fd) != 0) error = errno;
  // Closes even after a failure, but keeps the first error.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw_write_error(error, target);
  }
  return temporary;
}

}  // namespace velmora::tool::internal
