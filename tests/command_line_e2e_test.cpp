// The command line of the binary: help, errors and exit statuses.
#include <gtest/gtest.h>

#include "tests/support/process.hpp"
#include "tool/cli/command_line.hpp"

namespace {

using velmora::testing::run_binary;
using velmora::testing::TempDir;

// The expected text comes from the tool's own function, so this checks the stream and the status,
// not the wording.
TEST(CommandLineE2e, HelpGoesToStandardOutput) {
  TempDir dir;
  const auto result = run_binary({"--help"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, velmora::tool::help_text("velmora-stats"));
  EXPECT_EQ(result.err, "");
  // Help must end the run before the data directory is made.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "stats"));
}

TEST(CommandLineE2e, VersionGoesToStandardOutputAndEndsTheRun) {
  TempDir dir;
  // The second option would start a run of its own; --version comes first and must win.
  const auto result = run_binary({"--version", "-a"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, std::string("velmora-stats ") + VELMORA_VERSION + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "stats"));
}

// error_line leaves out the program's prefix and the line break, which the test adds.
struct ErrorCase {
  std::vector<std::string> arguments;
  const char* error_line;
};

// Names the case by its expected error in GoogleTest's messages.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.error_line; }

class CommandLineE2eErrors : public ::testing::TestWithParam<ErrorCase> {};

// Status 2 tells a wrong command line from a run that failed, which ends with 1. Standard error is
// compared as a whole, so usage must come first and nothing may follow the error line.
TEST_P(CommandLineE2eErrors, UsageAndOneErrorLineWithStatusTwo) {
  TempDir dir;
  const auto result = run_binary(GetParam().arguments, dir.path());
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, velmora::tool::usage_text("velmora-stats") +
                            "velmora-stats: error: " + GetParam().error_line + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "stats"));
}

// The cases cover near misses as well as plain errors. "-cs" may be -c with text attached or the
// start of -csd. "-a=" counts as an argument though it is empty. Unknown words and options are
// gathered into one line, in the order given. "steam" has a message of its own, while "stadia"
// gets the list of choices. An option that modifies another command is refused even when its value
// is valid, as with "--clean --title wz".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineE2eErrors,
    ::testing::Values(ErrorCase{{"-cs"}, "ambiguous option: -cs could match -c, -csd"},
                      ErrorCase{{"one", "-x", "two"}, "unrecognized arguments: one -x two"},
                      ErrorCase{{"-p"}, "argument -p/--player_name: expected one argument"},
                      ErrorCase{{"--all_stats=1"},
                                "argument -a/--all_stats: ignored explicit argument '1'"},
                      ErrorCase{{"-a="}, "argument -a/--all_stats: ignored explicit argument ''"},
                      ErrorCase{{"-sm", "-q"}, "unrecognized arguments: -q"},
                      ErrorCase{{"--backfill", "-sl"},
                                "argument --backfill: not allowed with argument "
                                "-sl/--season_loot"},
                      ErrorCase{{"--title", "bo6", "-p", "X"},
                                "argument --title: invalid choice: 'bo6' (choose from mw, wz, "
                                "mw2, wz2, cw, vg)"},
                      ErrorCase{{"--network=stadia"},
                                "argument --network: invalid choice: 'stadia' (choose from "
                                "activision, battle, psn, xbl)"},
                      ErrorCase{{"--network", "steam", "-p", "X"},
                                "argument --network: Steam cannot be used till further updates."},
                      ErrorCase{{"-p", "X", "--title"}, "argument --title: expected one argument"},
                      ErrorCase{{"--clean", "--title", "wz"},
                                "argument --title: not allowed with argument -c/--clean"},
                      ErrorCase{{"--network", "psn", "-sm"},
                                "argument --network: not allowed with argument "
                                "-sm/--split_matches"}));

}  // namespace
