/*
 * Checks the single-file writers on real files: the JSON text they produce, replacement of old
 * content, modes, and what remains after a failure. Failures are provoked at different stages,
 * from creating the temporary through writing it to the final rename. Several tests count the
 * directory's entries, which reveals a temporary left behind.
 */
#include "tool/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/support/process.hpp"
#include "velmora/json.hpp"

namespace {

using velmora::testing::read_file;
using velmora::testing::TempDir;
using velmora::testing::write_file;
using velmora::tool::save_to_file;
using velmora::tool::write_file_atomically;

TEST(SaveToFile, WritesTheFileFormatIntoTheDirectory) {
  TempDir dir;
  save_to_file(velmora::parse_json(R"({"status": "success", "data": {"x": 1e16}})"), "stats.json",
               dir.path().string());
  // The expected text fixes the whole format: four spaces per level, members in input order, 1e16
  // written as 1e+16 and no newline at the end.
  EXPECT_EQ(read_file(dir.path() / "stats.json"),
            "{\n    \"status\": \"success\",\n    \"data\": {\n        \"x\": 1e+16\n    }\n}");
}

TEST(SaveToFile, ReplacesAnExistingFileAndLeavesNoTemporaryFiles) {
  TempDir dir;
  // The old content is far longer than the new, so any part of it surviving would show in the
  // comparison with "1".
  write_file(dir.path() / "a.json", std::string(10000, 'x'));
  save_to_file(boost::json::value(1), "a.json", dir.path().string());
  EXPECT_EQ(read_file(dir.path() / "a.json"), "1");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(SaveToFile, MissingDirectoryFailsWithThePath) {
  TempDir dir;
  try {
    save_to_file(boost::json::value(1), "a.json", (dir.path() / "missing").string());
    FAIL();
  } catch (const std::system_error& error) {
    // The message must name the target the caller asked for, not the temporary whose creation
    // failed.
    EXPECT_NE(std::string(error.what()).find("missing/a.json"), std::string::npos) << error.what();
  }
}

TEST(SaveToFile, DirectoryThatIsAFileFails) {
  TempDir dir;
  write_file(dir.path() / "stats", "not a directory");
  EXPECT_THROW(save_to_file(boost::json::value(1), "a.json", (dir.path() / "stats").string()),
               std::system_error);
  EXPECT_EQ(read_file(dir.path() / "stats"), "not a directory");
}

TEST(WriteFileAtomically, KeepsTheOldFileWhenTheTargetCannotBeReplaced) {
  TempDir dir;
  // A directory in the target's place: the rename fails after the data was written.
  std::filesystem::create_directories(dir.path() / "target.json" / "inside");
  EXPECT_THROW(write_file_atomically(dir.path() / "target.json", "new"), std::system_error);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "target.json" / "inside"));
  // One entry, the directory itself, means the temporary was removed after the failed rename.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WriteFileAtomically, FailedWriteLeavesTheOldFileIntact) {
  // A file size limit makes the write fail part way, as a full disk would.
  TempDir dir;
  write_file(dir.path() / "a.json", "old");
  // The limit applies to a whole process, so it is set in a child and the test runner keeps its
  // own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, going past the limit is an error instead of a fatal signal: of the
    // 100000 bytes 4096 fit, and the next write fails.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      // The child reports through its exit status, 0 when the write threw and 1 when it returned;
      // _exit ends it without running the test runner's exit handlers.
      write_file_atomically(dir.path() / "a.json", std::string(100000, 'n'));
    } catch (const std::system_error&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to read, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
  EXPECT_EQ(read_file(dir.path() / "a.json"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WriteFileAtomically, NewFileGetsUmaskPermissionsAndExistingKeepsItsMode) {
  TempDir dir;
  const mode_t old_mask = ::umask(022);
  write_file_atomically(dir.path() / "new.json", "x");
  ::umask(old_mask);
  struct stat info;
  ASSERT_EQ(::stat((dir.path() / "new.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  ASSERT_EQ(::chmod((dir.path() / "new.json").c_str(), 0600), 0);
  // The mode now comes from the existing file and the umask plays no part, so it can be restored
  // before this write.
  write_file_atomically(dir.path() / "new.json", "y");
  ASSERT_EQ(::stat((dir.path() / "new.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(dir.path() / "new.json"), "y");
}

}  // namespace
