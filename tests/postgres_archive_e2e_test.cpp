// End-to-end tests of a match archive in PostgreSQL (--archive, VELMORA_ARCHIVE):
// a fetch, --backfill and --report work on it as on the file, and a password
// in the URI shows nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/postgres_cluster.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"
#include "tool/archive/postgres_archive.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::read_file;
using velmora::testing::RunResult;
using velmora::testing::TempDir;
using velmora::testing::write_file;
using velmora::tool::PostgresArchive;

using velmora::testing::kLoginPath;
using velmora::testing::kStatsPath;
using velmora::testing::success;

// Shared start of the match history targets; history_path adds the player and the end time, and
// the fake server answers by that full target.
const std::string kGamerPrefix =
    velmora::testing::api_target("/crm/cod/v2/title/mw/platform/uno/gamer/");

// The dated match history of "Name#1" before `end_ms`; 0 is the latest.
std::string history_path(std::int64_t end_ms) {
  // The '#' of the player name is written as %23, since a bare '#' would start a URL fragment. The
  // end is in milliseconds: 0 gives ".../start/0/end/0/details".
  return kGamerPrefix + "Name%231/matches/mp/start/0/end/" + std::to_string(end_ms) + "/details";
}

// Both ids are included, so history(21, 40) holds 20 matches. A last id below the first, as in
// history(1, 0), serves as the page with no matches that ends a backfill.
std::string history(std::int64_t first, std::int64_t last) {
  return json::serialize(velmora::testing::made_up_history(first, last, "Name"));
}

// The result is in seconds, while history_path takes milliseconds, so callers multiply it by 1000.
std::int64_t end_of(std::int64_t id) { return velmora::testing::made_up_match_end(id); }

// Every file under `dir`, read whole, for a text that must appear in none.
std::string every_file(const fs::path& dir) {
  std::string all;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) all += read_file(entry.path());
  }
  return all;
}

// Gives each test its own database, fake server and scratch folder on top of the shared cluster,
// so the match counts a test expects don't depend on tests that ran before it.
class PostgresArchiveE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    cluster_ = velmora::testing::shared_postgres_cluster();
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests may use
    // cluster_ without checking it for null again.
    if (cluster_ == nullptr) GTEST_SKIP() << velmora::testing::kNoPostgres;
    uri_ = cluster_->new_database();
    server_.on(kLoginPath, FakeResponse::json(success("{}")));
    velmora::testing::serve_empty_mapping_documents(server_);
    server_.on(kStatsPath, FakeResponse::json(success(R"({"username":"Name#1","lifetime":{}})")));
    write_file(path("cookie.txt"), "COOKIE");
    fs::permissions(path("cookie.txt"), fs::perms::owner_read | fs::perms::owner_write);
  }

  std::map<std::string, std::string> environment() const {
    // Both addresses lead to the fake server, and SSL_CERT_FILE makes its certificate acceptable
    // to the program. The fixed UTC zone keeps printed dates, such as 2020-09-13, the same on
    // every machine.
    return {{"VELMORA_API_ORIGIN", server_.origin()},
            {"VELMORA_MAPPINGS_URL", server_.origin() + "/mappings"},
            {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()},
            {"VELMORA_BACKFILL_PAUSE_MS", "0"},
            {"TZ", "UTC0"}};
  }

  RunResult run(const std::vector<std::string>& arguments,
                std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> variables = environment();
    // std::map::merge moves over only the keys that are not there yet, so on a clash the value
    // from environment() wins over `extra`. A test can add variables this way, but not replace one
    // of the five above.
    variables.merge(extra);
    // The program runs in the scratch folder, which is why its output is looked for under
    // path("stats/...").
    return velmora::testing::run_binary(arguments, dir_.path(), "", variables);
  }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  // Borrowed from shared_postgres_cluster; the fixture doesn't delete it.
  velmora::testing::PostgresCluster* cluster_ = nullptr;
  std::string uri_;
  FakeServer server_;
  TempDir dir_;
};

TEST_F(PostgresArchiveE2e, AFetchABackfillAndAReportWorkOnTheDatabase) {
  // The history comes in pages, newest first: the fetch gets matches 21 to 40, and the backfill
  // then asks for what lies before match 21 and before match 1.
  server_.on(history_path(0), FakeResponse::json(history(21, 40)));
  RunResult fetch = run({"--archive", uri_, "-p", "Name#1"});
  ASSERT_EQ(fetch.exit_code, 0) << fetch.err;
  EXPECT_EQ(fetch.err, "");
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  // The option is joined with '=' here and given as two arguments in the other runs, so both
  // spellings are covered.
  const RunResult backfill = run({"--backfill", "--archive=" + uri_, "-p", "Name#1"});
  ASSERT_EQ(backfill.exit_code, 0) << backfill.err;
  // 20 matches from the fetch plus 20 from the page before match 21 make 40; the page before match
  // 1 adds none.
  EXPECT_EQ(backfill.out,
            "Backfill of Name#1: 20 new Modern Warfare multiplayer matches, 40 archived, the "
            "oldest from 2020-09-13.\n");
  // Nothing went into a file archive.
  EXPECT_FALSE(fs::exists(path("stats/history.sqlite")));
  const PostgresArchive archive(uri_);
  EXPECT_EQ(archive.players(), std::vector<std::string>{"Name#1"});
  EXPECT_EQ(archive.count("Name#1"), 40);
  // The fetch stored one snapshot of the statistics, and the backfill added no second one.
  EXPECT_EQ(archive.snapshots("Name#1").size(), 1u);

  // No player is given, so the name in the output has to come from the database.
  const RunResult report = run({"--report", "--archive", uri_});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  EXPECT_NE(report.out.find("Report of Name#1 and 40 matches"), std::string::npos) << report.out;
  const std::string csv = read_file(path("stats/matches.csv"));
  // One header line and 40 matches.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 41);
  EXPECT_FALSE(fs::exists(path("stats/history.sqlite")));
}

// The report without the moments of the runs that made it (when it was made,
// when the statistics were fetched): the made-up matches are years older, so
// every time of this year or the last is one of those.
std::string without_times_of_the_runs(const std::string& page) {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const int year = static_cast<int>(std::chrono::year_month_day(today).year());
  std::string kept = page;
  // The year is read after the runs, so a run just before New Year carries last year's date;
  // covering both years keeps the comparison steady across midnight.
  for (const int recent : {year - 1, year}) {
    kept = std::regex_replace(
        kept, std::regex("<time datetime=\"" + std::to_string(recent) + "[^<]*</time>"),
        "<time>(run)</time>");
  }
  return kept;
}

TEST_F(PostgresArchiveE2e, TheReportOfTheDatabaseEqualsTheReportOfTheFile) {
  server_.on(history_path(0), FakeResponse::json(history(21, 40)));
  server_.on(history_path(end_of(21) * 1000), FakeResponse::json(history(1, 20)));
  server_.on(history_path(end_of(1) * 1000), FakeResponse::json(history(1, 0)));
  std::map<std::string, std::string> files;
  // The database goes first: while it is in use no history.sqlite may appear, and the file runs
  // create one later in the same folder. They also overwrite the report, so the first results are
  // kept in `files`.
  for (const bool database : {true, false}) {
    SCOPED_TRACE(database ? "database" : "file");
    std::vector<std::string> archive;
    if (database) archive = {"--archive", uri_};
    // In the file round `archive` is empty, so nothing is appended and the program uses its
    // default archive.
    const auto with_archive = [&archive](std::vector<std::string> arguments) {
      arguments.insert(arguments.end(), archive.begin(), archive.end());
      return arguments;
    };
    ASSERT_EQ(run(with_archive({"-p", "Name#1"})).exit_code, 0);
    ASSERT_EQ(run(with_archive({"--backfill", "-p", "Name#1"})).exit_code, 0);
    const RunResult report = run(with_archive({"--report"}));
    ASSERT_EQ(report.exit_code, 0) << report.err;
    const std::string page = without_times_of_the_runs(read_file(path("stats/report.html")));
    const std::string csv = read_file(path("stats/matches.csv"));
    if (database) {
      files["page"] = page;
      files["csv"] = csv;
      // The file archive starts empty.
      EXPECT_FALSE(fs::exists(path("stats/history.sqlite")));
      continue;
    }
    // std::mismatch stops at the end of the shorter page, so the pages are equal only if both
    // iterators reached their ends. For "abc" and "abcd" the first is at its end and the second is
    // still at 'd'.
    const auto [in_file, in_database] =
        std::mismatch(page.begin(), page.end(), files["page"].begin(), files["page"].end());
    EXPECT_TRUE(in_file == page.end() && in_database == files["page"].end())
        << "the pages differ from byte " << (in_file - page.begin()) << ": file \""
        << std::string(in_file, in_file + std::min<std::ptrdiff_t>(120, page.end() - in_file))
        << "\", database \""
        << std::string(in_database, in_database + std::min<std::ptrdiff_t>(
                                                      120, files["page"].end() - in_database))
        << "\"";
    EXPECT_EQ(csv, files["csv"]);
    // Two files that are equally empty would pass the comparison above; the line count rules that
    // out.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 41);
  }
}

TEST_F(PostgresArchiveE2e, TheEnvironmentNamesTheDatabaseAndTheOptionWinsOverIt) {
  server_.on(history_path(0), FakeResponse::json(history(1, 5)));
  ASSERT_EQ(run({"-p", "Name#1"}, {{"VELMORA_ARCHIVE", uri_}}).exit_code, 0);
  EXPECT_EQ(PostgresArchive(uri_).count(), 5);
  EXPECT_FALSE(fs::exists(path("stats/history.sqlite")));
  const std::string other = cluster_->new_database();
  // The same target now answers with two more matches. Had this run written to the database of the
  // environment, its count would have grown from 5 to 7.
  server_.on(history_path(0), FakeResponse::json(history(1, 7)));
  ASSERT_EQ(run({"-p", "Name#1", "--archive", other}, {{"VELMORA_ARCHIVE", uri_}}).exit_code, 0);
  EXPECT_EQ(PostgresArchive(other).count(), 7);
  EXPECT_EQ(PostgresArchive(uri_).count(), 5);
  // A report of a database no run has filled is the empty page, and leaves it empty.
  const std::string empty = cluster_->new_database();
  const RunResult report = run({"--report"}, {{"VELMORA_ARCHIVE", empty}});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  EXPECT_NE(report.out.find("0 matches"), std::string::npos) << report.out;
  EXPECT_FALSE(PostgresArchive::open_for_reading(empty).created());
}

struct SecretCase {
  const char* name;
  // The URI around the cluster's socket folder: "%s" is where its folder goes.
  std::string uri;
};

// GoogleTest finds this function by the argument's type and shows the short name for a parameter
// instead of the bytes of the struct.
void PrintTo(const SecretCase& c, std::ostream* out) { *out << c.name; }

class PostgresArchivePassword : public PostgresArchiveE2e,
                                public ::testing::WithParamInterface<SecretCase> {};

// The server trusts the socket, so the password is never asked for: a
// database that does not exist makes the run fail and name the URI.
TEST_P(PostgresArchivePassword, IsNeverPrintedOrWritten) {
  std::string uri = GetParam().uri;
  // A host that is a folder makes the PostgreSQL client connect through the Unix socket in it.
  // Each URI must contain "%s": without it, find returns npos and replace throws.
  uri.replace(uri.find("%s"), 2, cluster_->folder().string());
  server_.on(history_path(0), FakeResponse::json(history(1, 3)));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-p", "Name#1", "--archive", uri},
        std::vector<std::string>{"--backfill", "-p", "Name#1", "--archive", uri},
        std::vector<std::string>{"--report", "--archive", uri}}) {
    const RunResult result = run(arguments);
    EXPECT_EQ(result.exit_code, 1) << arguments.front();
    // The error has to name the database, which shows that the run got as far as the URI;
    // otherwise a missing password in the output would prove little.
    EXPECT_NE(result.err.find("no_such_database"), std::string::npos) << result.err;
    EXPECT_EQ((result.out + result.err).find("s3cret"), std::string::npos) << result.err;
  }
  // The three runs share one folder, so a single search after the loop covers what each of them
  // wrote.
  EXPECT_EQ(every_file(dir_.path()).find("s3cret"), std::string::npos);
}

// The password sits before the host, between two parameters and at the very end of the URI, so
// hiding it can't rely on one delimiter. Both URI schemes occur too. The case name becomes part of
// the test name, so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Uris, PostgresArchivePassword,
    ::testing::Values(
        SecretCase{"user_info", "postgresql://velmora:s3cret@/no_such_database?host=%s"},
        SecretCase{"parameter", "postgresql://velmora@/no_such_database?password=s3cret&host=%s"},
        SecretCase{"parameter_last", "postgres:///no_such_database?host=%s&password=s3cret"}),
    [](const ::testing::TestParamInfo<SecretCase>& info) { return info.param.name; });

TEST_F(PostgresArchiveE2e, AnArchiveThatIsNoUriIsRefusedWithoutShowingIt) {
  // The first round passes the text through the environment, and the empty map stands for the
  // round that passes it as an option.
  for (const std::map<std::string, std::string>& extra :
       {std::map<std::string, std::string>{{"VELMORA_ARCHIVE", "password=s3cret dbname=x"}},
        std::map<std::string, std::string>{}}) {
    const std::vector<std::string> arguments =
        extra.empty() ? std::vector<std::string>{"--report", "--archive", "password=s3cret"}
                      : std::vector<std::string>{"--report"};
    const RunResult result = run(arguments, extra);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("must be a PostgreSQL connection URI"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
  }
}

}  // namespace
