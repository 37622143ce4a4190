// File: keeping two runs of the tool from writing in one data directory at once.
//
// A run that rewrites stats.json while another fetches would rename stale data
// over fresh data, and both would report success. Every command that writes in
// the data directory therefore holds an advisory lock (flock) on a lock file
// inside it for as long as it works there. The lock goes with the process, so
// a run that is killed never leaves the directory locked.
#pragma once

#include <chrono>
#include <filesystem>

namespace velmora::tool {

class DirectoryLock {
 public:
  /** How long a second run waits for the first to finish. */
  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  /**
   * Takes the lock of `directory` (creating its lock file kLockFile), waiting
   * up to `wait` while another run holds it. Throws std::runtime_error saying
   * that another run is working there when the wait ends, and
   * std::system_error when the lock file cannot be opened.
   */
  explicit DirectoryLock(const std::filesystem::path& directory,
                         std::chrono::milliseconds wait = kDefaultWait);
  /** Releases the lock. */
  ~DirectoryLock();

  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace velmora::tool
