// File: writing many files, each atomically, with one sync for the lot.
//
// write_file_atomically syncs every file before renaming it over its target;
// for thousands of small files (one per match) those syncs cost far more than
// the writing itself. A batch writes each file to a temporary beside its
// target, makes them all durable with a single file-system sync, and only then
// renames each over its target, in the order they were added. Every target
// thus holds either its old content or the complete new one, as with
// write_file_atomically.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tool {

class AtomicFileBatch {
 public:
  /** Files staged before add() commits the batch on its own. */
  static constexpr std::size_t kDefaultCapacity = 1024;

  explicit AtomicFileBatch(std::size_t capacity = kDefaultCapacity);
  /** Removes the temporaries of files staged but not committed; no target changes. */
  ~AtomicFileBatch();
  AtomicFileBatch(const AtomicFileBatch&) = delete;
  AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;

  /**
   * Stages `content` for `path` (whose directory must exist), committing first
   * when the batch is full. A new file gets the usual permissions (0666 less
   * the umask), an existing one keeps its mode. Throws std::system_error naming
   * the path; that file's temporary is then removed and the others stay staged.
   */
  void add(const std::filesystem::path& path, std::string_view content);

  /**
   * Syncs every staged file, then renames each over its target in the order
   * added. Throws std::system_error naming the path that failed; files renamed
   * before it keep their new content, the rest keep their old one.
   */
  void commit();

 private:
  struct Staged {
    std::filesystem::path target;
    std::string temporary;
  };

  void discard_from(std::size_t first) noexcept;

  std::size_t capacity_;
  std::vector<Staged> staged_;
};

}  // namespace velmora::tool
