/*
 * Checks the cleaning of feed texts in memory and of files on disk. The tables pass the line
 * ending explicitly, so their expectations hold on every platform; the tests that rely on the
 * default build their expectations from kPlatformLineEnding. Further tests tie the cases to the
 * pattern itself and show when a second pass still changes something. The file tests capture
 * standard output, since clean_json_files reports there by default.
 */
#include "tool/clean/feed_cleaning.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace velmora::tool {
namespace {

using velmora::testing::read_file;
using velmora::testing::TempDir;
using velmora::testing::write_file;

// The texts are std::string because an input may hold a NUL byte. The name becomes part of the
// GoogleTest test name, so it must be unique within its table and consist of letters, digits or
// underscores.
struct CleanCase {
  std::string name;
  std::string input;
  std::string expected;
};

void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }

class CleanFeedTextLf : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanFeedTextLf, RemovesFragmentsAndNormalisesLineBreaks) {
  EXPECT_EQ(clean_feed_text(GetParam().input, "\n"), GetParam().expected);
}

// In "&&quot;&gt;&" the first ampersand starts no fragment and is copied, the next one starts a
// fragment that is dropped, and the last is copied. "a\rusername\nb" gives two line breaks,
// because CR and LF are judged where they stand in the input and do not merge when the word
// between them goes. The NUL case gives the lengths 10 and 2 explicitly, since a plain literal
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    CleanFeedText, CleanFeedTextLf,
    ::testing::Values(
        CleanCase{"Empty", "", ""},
        CleanCase{"NoFragment", "{\n    \"text\": \"plain words\"\n}",
                  "{\n    \"text\": \"plain words\"\n}"},
        CleanCase{"KillsValue", "&lt;span class=&quot;kills-value&quot;&gt;12&lt;/span&gt;", "12"},
        CleanCase{"SpanOpen", "a&lt;span class=&quot;b", "ab"},
        CleanCase{"SpanClose", "a&lt;/span&gt;b", "ab"}, CleanCase{"TagEnd", "a&quot;&gt;b", "ab"},
        CleanCase{"MpStatItems", "a mp-stat-items b", "a  b"},
        CleanCase{"KillsValueAlone", "akills-valueb", "ab"},
        CleanCase{"HeadshotsValue", "aheadshots-valueb", "ab"},
        CleanCase{"Username", "ausernameb", "ab"}, CleanCase{"GameMode", "agame-modeb", "ab"},
        CleanCase{"KdrValue", "akdr-valueb", "ab"},
        CleanCase{"JoinedTextNotRescanned", "userusernamename", "username"},
        CleanCase{"AdjacentFragments", "usernameusernamekdr-value", ""},
        CleanCase{"CaseSensitive", "Username USERNAME userName", "Username USERNAME userName"},
        CleanCase{"PartialFragmentsKept", "user kills-valu &lt;span &quot;&g",
                  "user kills-valu &lt;span &quot;&g"},
        CleanCase{"FragmentCutByTextEnd", "abc&lt;/span&g", "abc&lt;/span&g"},
        CleanCase{"FragmentAtTextEnd", "abcgame-mode", "abc"},
        CleanCase{"AmpersandBeforeFragment", "&&quot;&gt;&", "&&"},
        CleanCase{"OverlapTakesLeftmost", "kdr-valueername", "ername"},
        CleanCase{"KeyBecomesEmpty", "{\n    \"username\": \"Ghost#123\"\n}",
                  "{\n    \"\": \"Ghost#123\"\n}"},
        CleanCase{"FeedEntry",
                  "\"rendered\": \"&lt;span class=&quot;username&quot;&gt;Ghost&lt;/span&gt; got "
                  "&lt;span class=&quot;headshots-value&quot;&gt;3&lt;/span&gt; headshots\"",
                  "\"rendered\": \"Ghost got 3 headshots\""},
        CleanCase{"EscapedBackslashBeforeFragment", "\"a\\\\username\"", "\"a\\\\\""},
        CleanCase{"NonAsciiKept", "caf\xc3\xa9 username \xe2\x82\xac", "caf\xc3\xa9  \xe2\x82\xac"},
        CleanCase{"NulKept", std::string("a\0username", 10), std::string("a\0", 2)},
        CleanCase{"LfKept", "a\nb\n", "a\nb\n"},
        CleanCase{"CrLfBecomesLf", "{\r\n    \"a\": 1\r\n}", "{\n    \"a\": 1\n}"},
        CleanCase{"LoneCrBecomesLf", "{\r    \"a\": 1\r}", "{\n    \"a\": 1\n}"},
        CleanCase{"CrCrLf", "a\r\r\nb", "a\n\nb"}, CleanCase{"LfCr", "a\n\rb", "a\n\nb"},
        CleanCase{"CrAtEnd", "a\r", "a\n"},
        CleanCase{"BreaksReadBeforeRemoval", "a\rusername\nb", "a\n\nb"},
        CleanCase{"FragmentAroundBreaks", "username\r\nkdr-value\r", "\n\n"}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return info.param.name; });

// A separate fixture is needed because a table is instantiated for every TEST_P of its fixture,
// and these expectations hold for CR LF output only.
class CleanFeedTextCrLf : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanFeedTextCrLf, WritesEveryLineBreakAsCrLf) {
  EXPECT_EQ(clean_feed_text(GetParam().input, "\r\n"), GetParam().expected);
}

// In the mixed case "\n\r\r\n" is read as LF, CR and CR LF, so three breaks stand before b and one
// after it.
INSTANTIATE_TEST_SUITE_P(
    CleanFeedText, CleanFeedTextCrLf,
    ::testing::Values(CleanCase{"Lf", "a\nb", "a\r\nb"}, CleanCase{"CrLf", "a\r\nb", "a\r\nb"},
                      CleanCase{"LoneCr", "a\rb", "a\r\nb"},
                      CleanCase{"Mixed", "a\n\r\r\nb\r", "a\r\n\r\n\r\nb\r\n"},
                      CleanCase{"WithFragments", "username\nkills-value\r\n", "\r\n\r\n"}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return info.param.name; });

TEST(CleanFeedText, UsesThePlatformLineEndingByDefault) {
  EXPECT_EQ(clean_feed_text("a\r\nb\rc\nd"), "a" + std::string(kPlatformLineEnding) + "b" +
                                                 std::string(kPlatformLineEnding) + "c" +
                                                 std::string(kPlatformLineEnding) + "d");
}

// Repeats the pattern on purpose, so that a change to a fragment or to the order in which
// fragments are tried has to be made here too.
TEST(CleanFeedText, PatternHoldsTheNineFragmentsInOrder) {
  EXPECT_EQ(kFeedFragmentPattern,
            "&lt;span class=&quot;|&lt;/span&gt;|&quot;&gt;|mp-stat-items|kills-value|"
            "headshots-value|username|game-mode|kdr-value");
}

TEST(CleanFeedText, RemovesEveryAlternativeOfThePattern) {
  std::string_view rest = kFeedFragmentPattern;
  int count = 0;
  while (!rest.empty()) {
    // The last alternative has no bar after it, so npos is limited to the length of the rest.
    const std::size_t bar = std::min(rest.find('|'), rest.size());
    const std::string fragment(rest.substr(0, bar));
    // The fragment is tried both inside the text and at its end. The angle brackets are safe
    // markers, as the pattern holds them only in escaped form.
    EXPECT_EQ(clean_feed_text("<" + fragment + ">" + fragment, "\n"), "<>") << fragment;
    // After the last alternative bar + 1 would be one past the end, and remove_prefix must not be
    // given more than the view holds.
    rest.remove_prefix(std::min(bar + 1, rest.size()));
    ++count;
  }
  EXPECT_EQ(count, 9);
}

// The inputs are chosen so that no removal brings the two halves of another fragment together;
// only then is a second pass without effect.
TEST(CleanFeedText, CleaningTwiceChangesNothingMoreWithoutJoinedFragments) {
  const std::vector<std::string> inputs = {
      "{\r\n    \"events\": [\r\n        {\r\n            \"rendered\": \"&lt;span "
      "class=&quot;username&quot;&gt;Ghost&lt;/span&gt; won in &lt;span "
      "class=&quot;game-mode&quot;&gt;Plunder&lt;/span&gt;\",\r\n            \"username\": "
      "\"Ghost\"\r\n        }\r\n    ]\r\n}",
      "mp-stat-items kdr-value 1.5\rUsername",
  };
  for (const std::string& input : inputs) {
    const std::string once = clean_feed_text(input, "\n");
    EXPECT_EQ(clean_feed_text(once, "\n"), once) << input;
  }
}

// The first pass drops the "username" at offset 4, which joins "user" and "name". That text lies
// behind the scan and survives until the next pass.
TEST(CleanFeedText, CleaningTwiceRemovesAFragmentThatARemovalJoined) {
  const std::string once = clean_feed_text("userusernamename", "\n");
  EXPECT_EQ(once, "username");
  EXPECT_EQ(clean_feed_text(once, "\n"), "");
}

class CleanJsonFiles : public ::testing::Test {
 protected:
  // The fixture does not create this subdirectory, so a test can also run with the whole directory
  // absent.
  std::filesystem::path dir() const { return temp_.path() / "stats"; }
  std::string dir_name() const { return dir().string(); }

  TempDir temp_;
};

TEST_F(CleanJsonFiles, CleansEachFileInOrderAndReportsIt) {
  write_file(dir() / "friendFeed.json", "{\r\n    \"username\": \"kills-value\"\r\n}");
  write_file(dir() / "eventFeed.json", "[\r\"&lt;/span&gt;x\"\r]");
  ::testing::internal::CaptureStdout();
  // The stream is left at its default, std::cout, so the capture has to begin before this call.
  clean_json_files({"friendFeed.json", "eventFeed.json"}, dir_name());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Cleaned friendFeed.json.\nCleaned eventFeed.json.\n");
  const std::string eol(kPlatformLineEnding);
  EXPECT_EQ(read_file(dir() / "friendFeed.json"), "{" + eol + "    \"\": \"\"" + eol + "}");
  EXPECT_EQ(read_file(dir() / "eventFeed.json"), "[" + eol + "\"x\"" + eol + "]");
}

// The missing file comes first in the list, so the test fails if the loop stops there instead of
// going on.
TEST_F(CleanJsonFiles, SkipsAMissingFileAndGoesOn) {
  write_file(dir() / "eventFeed.json", "\"username\"");
  ::testing::internal::CaptureStdout();
  clean_json_files({"friendFeed.json", "eventFeed.json"}, dir_name());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "friendFeed.json does not exist, skipping.\nCleaned eventFeed.json.\n");
  // Skipping must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir() / "friendFeed.json"));
  EXPECT_EQ(read_file(dir() / "eventFeed.json"), "\"\"");
}

TEST_F(CleanJsonFiles, SkipsWhenTheDirectoryIsMissing) {
  ::testing::internal::CaptureStdout();
  clean_json_files({"eventFeed.json"}, dir_name());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "eventFeed.json does not exist, skipping.\n");
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

// An empty file exists, so it is reported as cleaned and not as skipped.
TEST_F(CleanJsonFiles, LeavesAnEmptyFileEmpty) {
  write_file(dir() / "friendFeed.json", "");
  ::testing::internal::CaptureStdout();
  clean_json_files({"friendFeed.json"}, dir_name());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cleaned friendFeed.json.\n");
  EXPECT_EQ(read_file(dir() / "friendFeed.json"), "");
}

TEST_F(CleanJsonFiles, AnUnreadableFileFailsAfterTheFilesBeforeItAreCleaned) {
  write_file(dir() / "friendFeed.json", "\"game-mode\"");
  // A directory under the file's name passes the check for existence but cannot be read as a file,
  // which forces a read error without relying on permissions.
  std::filesystem::create_directories(dir() / "eventFeed.json");
  ::testing::internal::CaptureStdout();
  try {
    clean_json_files({"friendFeed.json", "eventFeed.json"}, dir_name());
    ::testing::internal::GetCapturedStdout();
    // FAIL returns from the test, so the capture is ended just before it; the catch block ends it
    // on the other path.
    FAIL() << "expected a read error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cleaned friendFeed.json.\n");
    EXPECT_NE(std::string(error.what()).find("cannot read " + (dir() / "eventFeed.json").string()),
              std::string::npos)
        << error.what();
  }
  // Each file is written before the next one is read, so the later error does not undo this one.
  EXPECT_EQ(read_file(dir() / "friendFeed.json"), "\"\"");
}

}  // namespace
}  // namespace velmora::tool
