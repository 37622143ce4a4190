/*
 * Exercises the batch on real files in a temporary directory: staging, commit, destruction without
 * commit, the capacity limit, file modes and two kinds of failure. The checks read the targets
 * back and, in several tests, list the whole directory, so a temporary left behind shows up as an
 * extra name.
 */
#include "tool/file_batch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "tests/support/process.hpp"

namespace velmora::tool {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using velmora::testing::read_file;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// Hidden entries are listed too, so a leftover temporary such as ".a.json.XXXXXX" makes a
// comparison fail.
std::set<std::string> names_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t mode_of(const fs::path& path) {
  struct stat status;
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  // Drops the file type bits and keeps the permission, set-id and sticky bits.
  return status.st_mode & 07777;
}

TEST(AtomicFileBatch, TargetsChangeOnlyOnCommit) {
  TempDir dir;
  write_file(dir.path() / "b.json", "old b");
  AtomicFileBatch batch;
  batch.add(dir.path() / "a.json", "new a");
  batch.add(dir.path() / "b.json", "new b");
  // Empty content must still give a file: the temporary is created even though there is nothing to
  // write.
  batch.add(dir.path() / "c.json", "");
  EXPECT_FALSE(fs::exists(dir.path() / "a.json"));
  EXPECT_EQ(read_file(dir.path() / "b.json"), "old b");

  batch.commit();
  EXPECT_EQ(read_file(dir.path() / "a.json"), "new a");
  EXPECT_EQ(read_file(dir.path() / "b.json"), "new b");
  EXPECT_EQ(read_file(dir.path() / "c.json"), "");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.json", "b.json", "c.json"}));
}

TEST(AtomicFileBatch, DestructionWithoutCommitLeavesNoTrace) {
  TempDir dir;
  write_file(dir.path() / "b.json", "old b");
  {
    // The inner block ends the batch's life before the checks, so its destructor has already
    // removed both temporaries.
    AtomicFileBatch batch;
    batch.add(dir.path() / "a.json", "new a");
    batch.add(dir.path() / "b.json", "new b");
  }
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"b.json"});
  EXPECT_EQ(read_file(dir.path() / "b.json"), "old b");
}

TEST(AtomicFileBatch, FullBatchCommitsBeforeTakingMore) {
  TempDir dir;
  AtomicFileBatch batch(2);
  batch.add(dir.path() / "1", "one");
  batch.add(dir.path() / "2", "two");
  EXPECT_FALSE(fs::exists(dir.path() / "1"));
  // With capacity 2 the third add finds two files staged, commits them and only then stages its
  // own, so "3" stays absent until the explicit commit.
  batch.add(dir.path() / "3", "three");
  EXPECT_EQ(read_file(dir.path() / "1"), "one");
  EXPECT_EQ(read_file(dir.path() / "2"), "two");
  EXPECT_FALSE(fs::exists(dir.path() / "3"));
  batch.commit();
  EXPECT_EQ(read_file(dir.path() / "3"), "three");
}

TEST(AtomicFileBatch, ExistingFilesKeepTheirModeNewOnesFollowTheUmask) {
  TempDir dir;
  write_file(dir.path() / "kept", "old");
  fs::permissions(dir.path() / "kept", fs::perms(0640));
  // The mask has to be set before add, which works out the mode while staging: 0666 less 022 is
  // 0644 for the new file.
  const mode_t mask = ::umask(022);
  AtomicFileBatch batch;
  batch.add(dir.path() / "kept", "new");
  batch.add(dir.path() / "fresh", "new");
  batch.commit();
  ::umask(mask);
  EXPECT_EQ(mode_of(dir.path() / "kept"), 0640u);
  EXPECT_EQ(mode_of(dir.path() / "fresh"), 0644u);
}

TEST(AtomicFileBatch, AddIntoMissingDirectoryFailsNamingThePath) {
  TempDir dir;
  AtomicFileBatch batch;
  batch.add(dir.path() / "a", "a");
  const fs::path missing = dir.path() / "missing" / "b";
  try {
    // The temporary cannot be created in a missing directory, so add throws before the batch
    // records anything for this path.
    batch.add(missing, "b");
    FAIL() << "no failure";
  } catch (const std::system_error& error) {
    EXPECT_THAT(error.what(), HasSubstr(missing.string()));
  }
  // The file staged before still commits.
  batch.commit();
  EXPECT_EQ(read_file(dir.path() / "a"), "a");
}

TEST(AtomicFileBatch, FailedRenameKeepsEarlierFilesAndDropsTheRest) {
  TempDir dir;
  // A non-empty directory cannot be replaced by a file.
  write_file(dir.path() / "b" / "inside", "x");
  AtomicFileBatch batch;
  batch.add(dir.path() / "a", "new a");
  batch.add(dir.path() / "b", "new b");
  batch.add(dir.path() / "c", "new c");
  try {
    // Renames run in the order added: "a" succeeds, "b" fails on the directory, and the
    // temporaries of "b" and "c" are then removed without "c" being tried.
    batch.commit();
    FAIL() << "no failure";
  } catch (const std::system_error& error) {
    EXPECT_THAT(error.what(), HasSubstr((dir.path() / "b").string()));
  }
  EXPECT_EQ(read_file(dir.path() / "a"), "new a");
  EXPECT_TRUE(fs::is_directory(dir.path() / "b"));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace velmora::tool
