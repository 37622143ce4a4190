// End-to-end tests of the feed cleaning commands of velmora-stats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/process.hpp"
#include "tool/store/json_format.hpp"

namespace velmora::testing {
namespace {

// The tool writes the line ending of its platform, so expected texts are built from this constant
// and not from a fixed "\n".
const std::string kEol(velmora::tool::kPlatformLineEnding);

// A friend feed as the fetch driver saves it, with CR LF line breaks as on Windows.
const std::string kFriendFeed =
    "{\r\n"
    "    \"status\": \"success\",\r\n"
    "    \"data\": {\r\n"
    "        \"events\": [\r\n"
    "            {\r\n"
    "                \"username\": \"Ghost#1234567\",\r\n"
    "                \"rendered\": \"&lt;span class=&quot;username&quot;&gt;Ghost&lt;/span&gt; "
    "got &lt;span class=&quot;kills-value&quot;&gt;12&lt;/span&gt; kills in &lt;span "
    "class=&quot;game-mode&quot;&gt;Plunder&lt;/span&gt;\",\r\n"
    "                \"Username\": \"userusernamename\"\r\n"
    "            }\r\n"
    "        ]\r\n"
    "    }\r\n"
    "}";

// What one pass makes of kFriendFeed. The quoted key "username" loses its text and leaves "",
// while "Username" stays because the match is case-sensitive. The escaped span tags vanish around
// Ghost, 12 and Plunder. In "userusernamename" the inner "username" is cut out, and the remaining
// "user" and "name" join into a new "username", which this pass leaves in place.
const std::string kCleanFriendFeed =
    "{" + kEol + "    \"status\": \"success\"," + kEol + "    \"data\": {" + kEol +
    "        \"events\": [" + kEol + "            {" + kEol +
    "                \"\": \"Ghost#1234567\"," + kEol +
    "                \"rendered\": \"Ghost got 12 kills in Plunder\"," + kEol +
    "                \"Username\": \"username\"" + kEol + "            }" + kEol + "        ]" +
    kEol + "    }" + kEol + "}";

// Each test gets its own temporary folder, so no feed file is carried over from another test.
class FeedCleaning : public ::testing::Test {
 protected:
  std::filesystem::path feed(const std::string& name) const { return dir_.path() / "stats" / name; }
  // The temporary folder is the working directory of the run, which is why the messages name files
  // relative to it, such as stats/eventFeed.json.
  RunResult run(const std::string& option) const { return run_binary({option}, dir_.path()); }

  TempDir dir_;
};

TEST_F(FeedCleaning, CleanFriendFeedRewritesTheFileByteForByte) {
  for (const std::string option : {"--clean_friend_feed", "-cff"}) {
    // Written anew for each spelling of the option, since the run before has already cleaned the
    // file.
    write_file(feed("friendFeed.json"), kFriendFeed);
    const RunResult result = run(option);
    EXPECT_EQ(result.exit_code, 0) << option << ": " << result.err;
    EXPECT_EQ(result.out, "Cleaned friendFeed.json.\n") << option;
    EXPECT_EQ(result.err, "") << option;
    EXPECT_EQ(read_file(feed("friendFeed.json")), kCleanFriendFeed) << option;
  }
}

TEST_F(FeedCleaning, CleanFriendFeedLeavesTheEventFeedAlone) {
  // Both files hold the same removable fragment, so the one that still has it at the end was not
  // touched. Cleaning leaves just the two quotes.
  write_file(feed("friendFeed.json"), "\"kdr-value\"");
  write_file(feed("eventFeed.json"), "\"kdr-value\"");
  const RunResult result = run("--clean_friend_feed");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_file(feed("friendFeed.json")), "\"\"");
  EXPECT_EQ(read_file(feed("eventFeed.json")), "\"kdr-value\"");
}

TEST_F(FeedCleaning, CleanEventFeedRewritesTheFileByteForByte) {
  // Mixes a lone CR after the bracket with a lone LF before the closing one; both must come out as
  // the platform's line ending. The escaped tag, "mp-stat-items" and the escaped quote with its
  // bracket are removed, which leaves "1.25".
  write_file(feed("eventFeed.json"), "[\r\"&lt;/span&gt;mp-stat-items1.25&quot;&gt;\"\n]");
  const RunResult result = run("--clean_event_feed");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "Cleaned eventFeed.json.\n");
  EXPECT_EQ(read_file(feed("eventFeed.json")), "[" + kEol + "\"1.25\"" + kEol + "]");
}

TEST_F(FeedCleaning, MissingFileIsSkippedWithExitStatusZero) {
  struct Case {
    std::string option;
    std::string filename;
  };
  // The folder is there, so it is the file alone that is missing; the next test covers the missing
  // folder.
  std::filesystem::create_directories(dir_.path() / "stats");
  for (const Case& c : {Case{"--clean_event_feed", "eventFeed.json"},
                        Case{"--clean_friend_feed", "friendFeed.json"}}) {
    const RunResult result = run(c.option);
    EXPECT_EQ(result.exit_code, 0) << c.option << ": " << result.err;
    EXPECT_EQ(result.out, c.filename + " does not exist, skipping.\n") << c.option;
    EXPECT_EQ(result.err, "") << c.option;
    // Skipping must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(feed(c.filename))) << c.option;
  }
}

TEST_F(FeedCleaning, MissingStatsDirectoryIsSkippedToo) {
  const RunResult result = run("--clean_event_feed");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "eventFeed.json does not exist, skipping.\n");
  // Nor may the skip create the folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "stats"));
}

TEST_F(FeedCleaning, CleaningTwiceGivesTheSameFile) {
  // The friend feed text is stored under the event feed's name, because it contains the one value
  // that a second pass still changes.
  write_file(feed("eventFeed.json"), kFriendFeed);
  ASSERT_EQ(run("--clean_event_feed").exit_code, 0);
  const std::string once = read_file(feed("eventFeed.json"));
  ASSERT_EQ(run("--clean_event_feed").exit_code, 0);
  // Only the fragment that the first run joined out of "userusernamename" goes.
  std::string expected = once;
  // The search is case-sensitive, so it passes over the key "Username" and finds its value. The 10
  // characters replaced are the eight letters and both quotes. Were the text not there, replace
  // would throw std::out_of_range.
  expected.replace(expected.find("\"username\""), 10, "\"\"");
  EXPECT_EQ(read_file(feed("eventFeed.json")), expected);
}

TEST_F(FeedCleaning, UnreadableFileFailsWithExitStatusOne) {
  // A directory in place of the file makes reading fail for root as well, which a permission bit
  // would not.
  std::filesystem::create_directories(feed("friendFeed.json"));
  const RunResult result = run("--clean_friend_feed");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("cannot read stats/friendFeed.json"), std::string::npos) << result.err;
  // Needed before the next check: with an empty text, size() - 1 wraps around to npos, which is
  // also what find returns, and the comparison would pass.
  ASSERT_FALSE(result.err.empty());
  // The first line break is also the last character, so the message is exactly one line.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_TRUE(std::filesystem::is_directory(feed("friendFeed.json")));
}

TEST_F(FeedCleaning, UnwritableDirectoryFailsAndKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write_file(feed("eventFeed.json"), "\"username\"");
  // Without write permission on the folder the file can still be found and read, but no entry can
  // be created or replaced beside it.
  std::filesystem::permissions(dir_.path() / "stats", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
  const RunResult result = run("--clean_event_feed");
  // Given back before any check, so that the folder can be read and emptied again whatever the
  // checks find.
  std::filesystem::permissions(dir_.path() / "stats", std::filesystem::perms::owner_all);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("cannot write stats/eventFeed.json"), std::string::npos) << result.err;
  // The removable fragment is still there, so the failed run changed nothing in the file.
  EXPECT_EQ(read_file(feed("eventFeed.json")), "\"username\"");
}

}  // namespace
}  // namespace velmora::testing
