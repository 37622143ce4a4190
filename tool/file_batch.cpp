#include "tool/file_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

namespace velmora::tool {
namespace {

[[noreturn]] void throw_write_error(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
}

mode_t mode_for(const std::filesystem::path& path) {
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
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
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::filesystem::path directory_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// ".name.XXXXXX" beside the target, for mkstemp.
std::string temporary_pattern(const std::filesystem::path& path) {
  std::string name = ".";
  name += path.filename().string();
  name += ".XXXXXX";
  return (directory_of(path) / name).string();
}

#ifdef __linux__
// The data is made durable for the whole batch at once in finish_sync.
int begin_sync(int) { return 0; }

// Makes the data of every file written so far in `directory` durable: one sync
// of the whole file system instead of one per file.
int finish_sync(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::syncfs(fd) != 0 ? errno : 0;
  ::close(fd);
  return error;
}
#else
// Without a file-system-wide sync each file is synced on its own.
int begin_sync(int fd) { return ::fsync(fd) != 0 ? errno : 0; }
int finish_sync(const std::filesystem::path&) { return 0; }
#endif

}  // namespace

AtomicFileBatch::AtomicFileBatch(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {
  staged_.reserve(capacity_);
}

AtomicFileBatch::~AtomicFileBatch() { discard_from(0); }

void AtomicFileBatch::add(const std::filesystem::path& path, std::string_view content) {
  if (staged_.size() >= capacity_) commit();
  std::string temporary = temporary_pattern(path);
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw_write_error(errno, path);
  int error = write_all(fd, content);
  if (error == 0 && ::fchmod(fd, mode_for(path)) != 0) error = errno;
  if (error == 0) error = begin_sync(fd);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw_write_error(error, path);
  }
  staged_.push_back({path, std::move(temporary)});
}

void AtomicFileBatch::commit() {
  std::set<std::filesystem::path> directories;
  for (const Staged& file : staged_) directories.insert(directory_of(file.target));
  for (const std::filesystem::path& directory : directories) {
    if (const int error = finish_sync(directory); error != 0) {
      const std::filesystem::path target = staged_.front().target;
      discard_from(0);
      throw_write_error(error, target);
    }
  }
  for (std::size_t i = 0; i < staged_.size(); ++i) {
    if (::rename(staged_[i].temporary.c_str(), staged_[i].target.c_str()) != 0) {
      const int error = errno;
      const std::filesystem::path target = staged_[i].target;
      discard_from(i);
      throw_write_error(error, target);
    }
  }
  staged_.clear();
}

void AtomicFileBatch::discard_from(std::size_t first) noexcept {
  for (std::size_t i = first; i < staged_.size(); ++i) ::unlink(staged_[i].temporary.c_str());
  staged_.clear();
}

}  // namespace velmora::tool
