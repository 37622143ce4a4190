/*
 * Takes an exclusive flock on a file in the directory by trying repeatedly until a deadline, and
 * gives it up by closing the descriptor.
 */
#include "tool/store/directory_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tool/store/paths.hpp"

namespace velmora::tool {

DirectoryLock::DirectoryLock(const std::filesystem::path& directory,
                             std::chrono::milliseconds wait) {
  const std::filesystem::path lock_file = directory / kLockFile;
  // O_CLOEXEC keeps the descriptor, and with it the lock, from programs this process executes;
  // O_NOFOLLOW makes a symbolic link at this path an error.
  fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + lock_file.string());
  }
  const auto give_up = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    // The deadline is checked after a failed try, so even a wait of 0 tries once. The destructor
    // does not run when a constructor throws, so the descriptor is closed here.
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= give_up) {
      ::close(fd_);
      if (error != EWOULDBLOCK) {
        throw std::system_error(error, std::generic_category(),
                                "cannot lock " + lock_file.string());
      }
      throw std::runtime_error("another velmora-stats run is working in " + directory.string() +
                               " (it holds " + lock_file.string() +
                               "); try again when it has finished");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

DirectoryLock::~DirectoryLock() { ::close(fd_); }

}  // namespace velmora::tool
