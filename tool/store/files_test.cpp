/*
 * Checks the file layer, and the directory lock, on real files in temporary directories: the bytes
 * written, the permission bits, and what stays behind after a failure or a signal. Contents are
 * mostly read back through the test support library's own read_file, so a fault in the reader
 * under test cannot hide one in the writer. Disk limits and fatal signals are tried in forked
 * children, which report back through their wait status. A forked child must end in _exit or by a
 * signal, or it would carry on running the remaining tests beside its parent.
 */
#include "tool/store/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/process.hpp"
#include "tool/store/directory_lock.hpp"
#include "velmora/json.hpp"

namespace {

using velmora::testing::TempDir;
using velmora::testing::write_file;
using velmora::tool::create_private_file;
using velmora::tool::DirectoryLock;
using velmora::tool::make_directories;
using velmora::tool::read_file;
using velmora::tool::read_private_file;
using velmora::tool::save_to_file;
using velmora::tool::write_file_atomically;
namespace fs = std::filesystem;

// Directory iteration skips "." and ".." but no other dot names, so a forgotten temporary such as
// ".a.json.PID.XXXXXX" is counted too.
std::size_t entries_in(const fs::path& directory) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

// The mask 07777 keeps setuid, setgid and sticky as well as the nine permission bits, so a
// comparison with 0755 fails if one of them survived. stat follows links: for a link this is the
// mode of the file it names.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Runs `body` in a child process whose file size is limited to 4 KiB, as a
// full disk would limit it; returns the child's exit status.
template <typename Body>
int with_full_disk(Body body) {
  // The limit cannot be raised again once the hard value is lowered, so it is set in a child and
  // the test process keeps its own.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit in bytes, per file. With SIGXFSZ ignored, a write past it fails with
    // EFBIG instead of killing the child, so the code under test sees an ordinary write error.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that died by a signal gives -1, which matches neither 0 nor 1, the two results the
  // bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SaveToFile, WritesTheFileFormatIntoTheDirectory) {
  TempDir dir;
  // 1e16 is the smallest power of ten written with an exponent; 1e15 would come out as
  // 1000000000000000.0. The expected text also fixes the member order and the absence of a final
  // line break.
  save_to_file(velmora::parse_json(R"({"status": "success", "data": {"x": 1e16}})"), "stats.json",
               dir.path().string());
  EXPECT_EQ(velmora::testing::read_file(dir.path() / "stats.json"),
            "{\n    \"status\": \"success\",\n    \"data\": {\n        \"x\": 1e+16\n    }\n}");
}

TEST(SaveToFile, ReplacesAnExistingFileAndLeavesNoTemporaryFiles) {
  TempDir dir;
  // The old content is far longer than the new, so bytes left over from an overwrite in place
  // would show.
  write_file(dir.path() / "a.json", std::string(10000, 'x'));
  save_to_file(boost::json::value(1), "a.json", dir.path().string());
  EXPECT_EQ(velmora::testing::read_file(dir.path() / "a.json"), "1");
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
    // The message must name the target itself: a temporary's name, "missing/.a.json.PID.XXXXXX",
    // does not contain this text.
    EXPECT_NE(std::string(error.what()).find("missing/a.json"), std::string::npos) << error.what();
  }
}

TEST(SaveToFile, DirectoryThatIsAFileFails) {
  TempDir dir;
  write_file(dir.path() / "stats", "not a directory");
  EXPECT_THROW(save_to_file(boost::json::value(1), "a.json", (dir.path() / "stats").string()),
               std::system_error);
  EXPECT_EQ(velmora::testing::read_file(dir.path() / "stats"), "not a directory");
}

TEST(WriteFileAtomically, KeepsTheOldFileWhenTheTargetCannotBeReplaced) {
  TempDir dir;
  // A directory in the target's place: the rename fails after the data was written.
  std::filesystem::create_directories(dir.path() / "target.json" / "inside");
  EXPECT_THROW(write_file_atomically(dir.path() / "target.json", "new"), std::system_error);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "target.json" / "inside"));
  // The one entry is the directory target.json, so the temporary is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WriteFileAtomically, FailedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  write_file(dir.path() / "a.json", "old");
  // The child returns 0 when the write throws and 1 when it claims success, so the parent can tell
  // a reported failure from a silent one.
  const int status = with_full_disk([&] {
    try {
      // 100000 bytes against a limit of 4096: the write fails with part of the data already
      // stored.
      write_file_atomically(dir.path() / "a.json", std::string(100000, 'n'));
    } catch (const std::system_error&) {
      return 0;
    }
    return 1;
  });
  EXPECT_EQ(status, 0) << "the failed write was reported as success";
  EXPECT_EQ(velmora::testing::read_file(dir.path() / "a.json"), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(WriteFileAtomically, NewFileGetsUmaskPermissionsAndExistingKeepsItsMode) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back straight after the write. A new file
  // gets 0666 less 022, which is 0644.
  const mode_t old_mask = ::umask(022);
  write_file_atomically(dir.path() / "new.json", "x");
  ::umask(old_mask);
  struct stat info;
  ASSERT_EQ(::stat((dir.path() / "new.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // 0600 differs from the 0644 a new file would get, so the second write passes only if it takes
  // the mode from the file it replaces.
  ASSERT_EQ(::chmod((dir.path() / "new.json").c_str(), 0600), 0);
  write_file_atomically(dir.path() / "new.json", "y");
  ASSERT_EQ(::stat((dir.path() / "new.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(velmora::testing::read_file(dir.path() / "new.json"), "y");
}

TEST(WriteFileAtomically, ReplacedFileKeepsOnlyItsPermissionBits) {
  TempDir dir;
  write_file(dir.path() / "target.json", "old");
  // 06755 is setuid and setgid on top of 0755; the replacement must drop the first two and keep
  // the rest.
  ASSERT_EQ(::chmod((dir.path() / "target.json").c_str(), 06755), 0);
  // Through a link too: the new file takes the permission bits of what the link names.
  fs::create_symlink(dir.path() / "target.json", dir.path() / "link.json");
  write_file_atomically(dir.path() / "link.json", "new");
  EXPECT_EQ(mode_of(dir.path() / "link.json"), 0755u);
  write_file_atomically(dir.path() / "target.json", "new");
  EXPECT_EQ(mode_of(dir.path() / "target.json"), 0755u);
}

TEST(WriteFileAtomically, RemovesTemporariesThatDeadRunsLeftOfTheSameFile) {
  TempDir dir;
  // A process that has ended: its id is free until the system reuses it.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  // The form of a real temporary's ending: a process id, then six characters. The child was waited
  // for above, since an ended child that is not reaped still holds its id.
  const std::string suffix = "." + std::to_string(dead) + ".AbC123";
  write_file(dir.path() / (".a.json" + suffix), "stale");
  write_file(dir.path() / (".b.json" + suffix), "stale, of another file");
  // The parent of the test process is still running, so a temporary with its id may be in use and
  // has to stay.
  const std::string live = ".a.json." + std::to_string(::getppid()) + ".XyZ789";
  write_file(dir.path() / live, "a live run's");
  // Without a process id the name does not fit the pattern, so the file may belong to someone else
  // and must survive.
  write_file(dir.path() / ".a.json.XyZ789", "not ours");

  write_file_atomically(dir.path() / "a.json", "new");
  EXPECT_FALSE(fs::exists(dir.path() / (".a.json" + suffix)));
  EXPECT_TRUE(fs::exists(dir.path() / (".b.json" + suffix)));
  EXPECT_TRUE(fs::exists(dir.path() / live));
  EXPECT_TRUE(fs::exists(dir.path() / ".a.json.XyZ789"));
}

TEST(WriteFileAtomically, TerminatingSignalsLeaveNoTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // 20 MiB written over and over keeps the child inside a write nearly all the time, so the
      // signal is likely to land while a temporary exists.
      const std::string content(20 << 20, 'x');
      for (;;) write_file_atomically(dir.path() / "big.json", content);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die of the signal itself, not exit with a status, so that whoever started the
    // tool sees how it ended. If the signal were swallowed, the waitpid above would never return.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
    // An empty directory passes as well, because the signal may come before the first rename.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename(), "big.json") << "left behind after signal " << signal;
    }
  }
}

TEST(ReadFile, ReadsOnlyRegularFiles) {
  TempDir dir;
  write_file(dir.path() / "a.json", "text");
  EXPECT_EQ(read_file(dir.path() / "a.json"), "text");
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (const fs::path& odd : {dir.path() / "fifo", fs::path("/dev/zero"), dir.path()}) {
    try {
      read_file(odd);
      // ADD_FAILURE does not leave the test, so the remaining paths are still tried.
      ADD_FAILURE() << "read " << odd;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(odd.string()), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(read_file(dir.path() / "missing"), std::system_error);
}

TEST(ReadJsonFile, MalformedFileNamesPathAndPlace) {
  TempDir dir;
  write_file(dir.path() / "bad.json", "{\n  \"a\": tru\n}");
  try {
    velmora::tool::read_json_file(dir.path() / "bad.json");
    FAIL();
  } catch (const velmora::JsonError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("bad.json: invalid JSON at line 2"), std::string::npos) << message;
  }
}

TEST(CreatePrivateFile, OwnerOnlyFromTheStartWhateverTheUmask) {
  TempDir dir;
  // With a umask of 0 nothing is masked away, so 0600 can only come from the function itself. The
  // spaces around the content show that it is stored untrimmed.
  const mode_t previous = ::umask(0);
  create_private_file(dir.path() / "cookie.txt", " value with spaces ");
  ::umask(previous);
  EXPECT_EQ(mode_of(dir.path() / "cookie.txt"), 0600u);
  EXPECT_EQ(velmora::testing::read_file(dir.path() / "cookie.txt"), " value with spaces ");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(CreatePrivateFile, RefusesAnExistingPathOrLink) {
  TempDir dir;
  const auto existing = dir.path() / "cookie.txt";
  write_file(existing, "old");
  EXPECT_THROW(create_private_file(existing, "SECRET"), std::system_error);
  EXPECT_EQ(velmora::testing::read_file(existing), "old");

  const auto link = dir.path() / "link.txt";
  // The link dangles: an open that followed it would create target.txt, which is checked for
  // below.
  fs::create_symlink(dir.path() / "target.txt", link);
  try {
    create_private_file(link, "SECRET");
    FAIL() << "wrote through a link";
  } catch (const std::system_error& error) {
    // The content is a secret, so an error text that may reach a terminal or a log must not repeat
    // it.
    EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "target.txt"));
  // The existing file and the link; the iterator lists a link even when its target is missing.
  EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST(CreatePrivateFile, FullDiskLeavesNothing) {
  TempDir dir;
  const int status = with_full_disk([&] {
    try {
      create_private_file(dir.path() / "cookie.txt", std::string(100000, 'c'));
    } catch (const std::system_error&) {
      return 0;
    }
    return 1;
  });
  EXPECT_EQ(status, 0) << "the failed creation was reported as success";
  // Zero entries means that neither cookie.txt nor its temporary remains.
  EXPECT_EQ(entries_in(dir.path()), 0u);
}

TEST(ReadPrivateFile, RefusesLinksAndOtherFilesAndMendsLooseModes) {
  TempDir dir;
  write_file(dir.path() / "other.txt", "someone else's first line");
  // The link leads to a regular file of the same user, so being a link is the sole ground for
  // refusal.
  fs::create_symlink(dir.path() / "other.txt", dir.path() / "cookie.txt");
  std::ostringstream warnings;
  EXPECT_THROW(read_private_file(dir.path() / "cookie.txt", warnings), std::runtime_error);
  EXPECT_THROW(read_private_file(dir.path(), warnings), std::runtime_error);

  write_file(dir.path() / "loose.txt", "secret");
  ASSERT_EQ(::chmod((dir.path() / "loose.txt").c_str(), 0644), 0);
  EXPECT_EQ(read_private_file(dir.path() / "loose.txt", warnings), "secret");
  EXPECT_EQ(mode_of(dir.path() / "loose.txt"), 0600u);
  EXPECT_NE(warnings.str().find("loose.txt"), std::string::npos) << warnings.str();

  std::ostringstream none;
  // The first read has set the mode to 0600, so a second one finds nothing to mend and must stay
  // silent.
  EXPECT_EQ(read_private_file(dir.path() / "loose.txt", none), "secret");
  EXPECT_EQ(none.str(), "");
}

TEST(ReadPrivateFile, RefusesAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  TempDir dir;
  write_file(dir.path() / "cookie.txt", "planted");
  // The mode is already private, which leaves the foreign owner as the one reason to refuse.
  ASSERT_EQ(::chmod((dir.path() / "cookie.txt").c_str(), 0600), 0);
  ASSERT_EQ(::chown((dir.path() / "cookie.txt").c_str(), 65534, 65534), 0);
  std::ostringstream warnings;
  EXPECT_THROW(read_private_file(dir.path() / "cookie.txt", warnings), std::runtime_error);
}

TEST(MakeDirectories, FailsInOneLineNamingTheFolderAndTheReason) {
  TempDir dir;
  make_directories(dir.path() / "a" / "b");
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));
  write_file(dir.path() / "file", "x");
  try {
    make_directories(dir.path() / "file" / "sub");
    FAIL() << "a folder was made inside a file";
  } catch (const std::system_error& error) {
    // Comparing the whole text proves that the message is one line and names the folder asked for,
    // not the parent that caused the failure.
    EXPECT_EQ(std::string(error.what()),
              "cannot create " + (dir.path() / "file" / "sub").string() + ": Not a directory");
  }
}

TEST(DirectoryLock, SecondHolderWaitsThenFailsClearly) {
  TempDir dir;
  // The optional lets the test release the lock midway with reset(). The lock must hold even
  // against a second holder in the same process.
  std::optional<DirectoryLock> first(std::in_place, dir.path());
  try {
    DirectoryLock second(dir.path(), std::chrono::milliseconds(100));
    FAIL() << "two holders at once";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("another velmora-stats run"), std::string::npos);
  }
  first.reset();
  // Succeeds only if reset() really released the lock; otherwise the constructor throws and the
  // test fails.
  DirectoryLock third(dir.path(), std::chrono::milliseconds(100));
}

}  // namespace
