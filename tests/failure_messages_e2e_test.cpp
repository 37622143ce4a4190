// End-to-end tests of how the commands fail on odd files and folders: one line
// naming the file or folder and the reason, never a library's raw message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"
#include "tool/archive/match_archive.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::FakeServer;
using velmora::testing::RunResult;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// Makes stats/ read-only for the run, all but its lock file: the lock is taken
// first, and what is tried here is what comes after it.
constexpr const char* kReadOnlyStats =
    "touch stats/.lock && cp stats/.lock lock &&\n"
    "mount --bind stats stats && mount -o remount,bind,ro stats &&\n"
    "mount --bind \"$PWD/lock\" stats/.lock";

// Makes the archive file alone read-only for the run.
constexpr const char* kReadOnlyArchive =
    "mount --bind stats/history.sqlite stats/history.sqlite &&\n"
    "mount -o remount,bind,ro stats/history.sqlite";

// One row of the table. The test itself makes stats/ and a private cookie.txt, and prepare adds
// only what the case needs. error_line is the text after "velmora-stats: error: " without its line
// break, since the test adds both.
struct FailureCase {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;
  const char* namespace_setup;  // null: run as it is
  std::vector<std::string> arguments;
  const char* error_line;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name when a case
// fails; otherwise it would print the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailureMessages : public ::testing::TestWithParam<FailureCase> {
 protected:
  // The origin points at the fake server so that a request sent too early would be recorded there
  // and fail the last check of the test.
  std::map<std::string, std::string> environment() const {
    return {{"VELMORA_API_ORIGIN", server_.origin()},
            {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
            {"VELMORA_BACKFILL_PAUSE_MS", "0"}};
  }

  FakeServer server_;
  TempDir dir_;
};

TEST_P(FailureMessages, OneLineNamesTheFileOrFolderAndTheReason) {
  const FailureCase& c = GetParam();
  fs::create_directories(dir_.path() / "stats");
  write_file(dir_.path() / "cookie.txt", "COOKIE");
  // Readable by the owner only, as the tool keeps it. A looser mode would add a warning to
  // standard error, which is compared as a whole.
  fs::permissions(dir_.path() / "cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
  c.prepare(dir_.path());
  // Stays empty when the mount namespace cannot be set up, which leads to a skip instead of a
  // failure.
  std::optional<RunResult> result;
  if (c.namespace_setup == nullptr) {
    result = velmora::testing::run_binary(c.arguments, dir_.path(), "", environment());
  } else {
    // The mounts are made for this run alone, so prepare has already written its files while the
    // folder was still writable.
    result = velmora::testing::run_binary_in_mount_namespace(c.namespace_setup, "", c.arguments,
                                                             dir_.path(), "", environment());
    if (!result) GTEST_SKIP() << "no user and mount namespace here";
  }
  EXPECT_EQ(result->exit_code, 1);
  // Compares the whole of standard error, so a second line or a library's own message would fail
  // the case too.
  EXPECT_EQ(result->err, std::string("velmora-stats: error: ") + c.error_line + "\n");
  // Nothing was asked for or fetched before the failure.
  EXPECT_EQ(result->out, "");
  EXPECT_TRUE(server_.requests().empty());
}

// The two backfill cases differ in what is read-only, and so in the name they expect: the archive
// file alone gives "cannot write stats/history.sqlite", the whole folder gives "cannot write in
// stats". A bind mount needs an existing target, so the archive case first writes an empty file.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureMessages,
    ::testing::Values(
        FailureCase{"a FIFO to beautify",
                    [](const fs::path& dir) {
                      // A FIFO exists but has no writer here, so a plain blocking open for reading
                      // would hang. The expected line shows that the kind of file is noticed
                      // instead.
                      ASSERT_EQ(::mkfifo((dir / "stats" / "stats.json").c_str(), 0600), 0);
                    },
                    nullptr,
                    {"--clean_stats_data"},
                    "cannot read stats/stats.json: not a regular file"},
        FailureCase{"a split in a read-only folder",
                    [](const fs::path& dir) {
                      write_file(dir / "stats" / "match_info.json",
                                 velmora::testing::made_up_history_text(1, 2));
                    },
                    kReadOnlyStats,
                    {"--split_matches"},
                    "cannot create stats/matches: Read-only file system"},
        FailureCase{"a report in a read-only folder",
                    [](const fs::path& dir) {
                      // The archive object goes out of scope at the end of the lambda, before the
                      // tool opens the same file.
                      velmora::tool::MatchArchive archive(dir / "stats" / "history.sqlite");
                      archive.merge("Name#1", velmora::testing::made_up_history(1, 2));
                    },
                    kReadOnlyStats,
                    {"--report"},
                    "cannot write in stats: Read-only file system"},
        FailureCase{"a backfill into a read-only archive",
                    [](const fs::path& dir) { write_file(dir / "stats" / "history.sqlite", ""); },
                    kReadOnlyArchive,
                    {"--backfill", "-p", "Name#1"},
                    "cannot write stats/history.sqlite: Read-only file system"},
        FailureCase{"a backfill in a read-only folder",
                    [](const fs::path&) {},
                    kReadOnlyStats,
                    {"--backfill", "-p", "Name#1"},
                    "cannot write in stats: Read-only file system"}));

}  // namespace
