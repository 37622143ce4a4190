#include "tool/file_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "tool/internal/temporary_file.hpp"

namespace velmora::tool {
namespace {

using internal::directory_of;
using internal::throw_write_error;

#ifdef __linux__
// The data is made durable for the whole batch at once in finish_sync.
constexpr internal::Sync kStagedSync = internal::Sync::kLater;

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
constexpr internal::Sync kStagedSync = internal::Sync::kNow;
int finish_sync(const std::filesystem::path&) { return 0; }
#endif

}  // namespace

AtomicFileBatch::AtomicFileBatch(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {
  staged_.reserve(capacity_);
}

AtomicFileBatch::~AtomicFileBatch() { discard_from(0); }

void AtomicFileBatch::add(const std::filesystem::path& path, std::string_view content) {
  if (staged_.size() >= capacity_) commit();
  std::string temporary = internal::write_temporary_beside(path, content, kStagedSync);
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
