/*
 * Checks the command line parser by turning its results into short texts and comparing those with
 * tables of expected strings. Accepted arguments go through parse and describe, refused ones
 * through error_of, and the tables feed parameterized tests, so covering another argument list
 * mostly means adding a row. Separate tests pin the choice of a command, the wording and wrapping
 * of the usage and help texts, and the text for a failed command. A generated check walks the
 * prefixes of a fixed list of long options to hold their meaning steady. The tests share no
 * mutable state and may run in any order.
 */
#include "tool/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velmora::tool::Command;
using velmora::tool::CommandLineError;
using velmora::tool::Options;
using velmora::tool::parse_command_line;

// For arguments that must be accepted and must not ask for help. A request for help marks the test
// as failed but still returns the options, and a CommandLineError is not caught here, so it ends
// the calling test as a failure.
Options parse(const std::vector<std::string>& arguments) {
  const auto parsed = parse_command_line(arguments);
  EXPECT_FALSE(parsed.help);
  return parsed.options;
}

// Gives the parser's message, or the marker "(no error)" when the arguments were accepted. A row
// that expects a refusal thus fails with a readable difference instead of passing unnoticed.
// Exceptions of other types pass through to the test framework.
std::string error_of(const std::vector<std::string>& arguments) {
  try {
    parse_command_line(arguments);
  } catch (const CommandLineError& error) {
    return error.what();
  }
  return "(no error)";
}

// Shows an argument list in failure output. The brackets keep an empty list visible as "[]" and
// reveal an empty last argument: {"-p", ""} becomes "[-p ]".
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  // The blank is put in front of an argument once there is text before it, so the list has no
  // leading blank.
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return "[" + text + "]";
}

// A readable picture of the options: the player, the title and network when
// given, and the set flags.
std::string describe(const Options& o) {
  // An absent name and an empty one stay distinct: no -p gives "p=none", while "--player_name="
  // gives "p=".
  std::string text = o.player_name ? "p=" + *o.player_name : "p=none";
  // The word shown is the library's path segment, not the word typed: "--network activision" is
  // expected as "network=acti", and "--title=WZ" as "title=wz".
  if (o.title) text += " title=" + std::string(velmora::path_segment(*o.title));
  if (o.network) text += " network=" + std::string(velmora::path_segment(*o.network));
  if (o.fetch.all_stats) text += " a";
  for (const velmora::tool::DataSetRow& row : velmora::tool::kDataSets) {
    // The short name carries its dash, which is cut off here: "-sl" is shown as "sl". The order is
    // that of kDataSets, whatever the order of the arguments.
    if (o.fetch.has(row.data_set)) text += " " + std::string(row.short_name.substr(1));
  }
  // The order of this table fixes the order in the text, so {"-sm", "-c"} reads "p=none c sm".
  // Moving a row changes the expected strings of cases that set several flags.
  const std::pair<bool, const char*> flags[] = {{o.clean, "c"},
                                                {o.split_matches, "sm"},
                                                {o.clean_stats_data, "csd"},
                                                {o.clean_match_data, "cmd"},
                                                {o.clean_friend_feed, "cff"},
                                                {o.clean_event_feed, "cef"},
                                                {o.backfill, "backfill"},
                                                {o.report, "report"},
                                                {o.version, "v"}};
  for (const auto& [set, name] : flags) {
    if (set) text += std::string(" ") + name;
  }
  // Options with a value come last, the archive before the players file, in whichever order they
  // were given.
  if (o.archive) text += " archive=" + *o.archive;
  if (o.players_file) text += " players=" + *o.players_file;
  return text;
}

// One accepted argument list and the exact text that describe must give for it.
struct AcceptedCase {
  std::vector<std::string> arguments;
  const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AcceptedCase. Without it a failing case would be printed as raw bytes rather than as its
// arguments.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << joined(c.arguments); }

// Carries no state of its own. Two tables instantiate it, and their prefixes, Cases and
// TitleAndNetwork, must differ because they become part of the test names.
class CommandLineAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(CommandLineAccepted, ParsesTo) {
  EXPECT_EQ(describe(parse(GetParam().arguments)), GetParam().expected);
}

// "-apNAME" splits into -a, which takes no value, and -p with the rest, NAME. "-player" has a
// single dash, so it is -p with the value "layer". A value that begins with a dash must be
// attached ("-p=-x") unless it is a negative number, so "-p -5", "-p -1.5" and "-p -.5" are
// accepted. When -p is repeated the last value wins, and a repeated flag changes nothing. "-csd"
// is one option of its own, whereas "-if" is -i and -f together.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineAccepted,
    ::testing::Values(
        AcceptedCase{{}, "p=none"}, AcceptedCase{{"-a"}, "p=none a"},
        AcceptedCase{{"-af"}, "p=none a f"}, AcceptedCase{{"-apNAME"}, "p=NAME a"},
        AcceptedCase{{"-ap", "NAME"}, "p=NAME a"}, AcceptedCase{{"-pNAME"}, "p=NAME"},
        AcceptedCase{{"-p=NAME"}, "p=NAME"}, AcceptedCase{{"-p", "Name#1234567"}, "p=Name#1234567"},
        AcceptedCase{{"--player_name=Name#1"}, "p=Name#1"},
        AcceptedCase{{"--player_name", "Name#1"}, "p=Name#1"}, AcceptedCase{{"--pl", "X"}, "p=X"},
        AcceptedCase{{"--pl=X"}, "p=X"},
        // --players is taken by its whole name only: "--player" stays --player_name.
        AcceptedCase{{"--player", "X"}, "p=X"},
        AcceptedCase{{"--players", "group.txt"}, "p=none players=group.txt"},
        AcceptedCase{{"--backfill", "--players=g", "--title", "wz"},
                     "p=none title=wz backfill players=g"},
        // --archive is taken by its whole name only: "--a" stays --all_stats.
        AcceptedCase{{"--a"}, "p=none a"},
        AcceptedCase{{"--archive", "postgresql://h/db", "-p", "N"},
                     "p=N archive=postgresql://h/db"},
        AcceptedCase{{"--report", "--archive=postgresql://u@h/db?x=1"},
                     "p=none report archive=postgresql://u@h/db?x=1"},
        AcceptedCase{{"--player_name="}, "p="}, AcceptedCase{{"-p", ""}, "p="},
        AcceptedCase{{"-p", "-5"}, "p=-5"}, AcceptedCase{{"-p", "-1.5"}, "p=-1.5"},
        AcceptedCase{{"-p", "-.5"}, "p=-.5"}, AcceptedCase{{"-p", "A", "-p", "B"}, "p=B"},
        AcceptedCase{{"-p=-x"}, "p=-x"}, AcceptedCase{{"-player"}, "p=layer"},
        AcceptedCase{{"-sl"}, "p=none sl"}, AcceptedCase{{"-csd"}, "p=none csd"},
        AcceptedCase{{"-cmd"}, "p=none cmd"}, AcceptedCase{{"-cff", "-cef"}, "p=none cff cef"},
        AcceptedCase{{"-id", "-m"}, "p=none id m"}, AcceptedCase{{"-cp", "-ca"}, "p=none cp ca"},
        AcceptedCase{{"--clean"}, "p=none c"}, AcceptedCase{{"--sp"}, "p=none sm"},
        AcceptedCase{{"--split"}, "p=none sm"}, AcceptedCase{{"--clean_s"}, "p=none csd"},
        AcceptedCase{{"--friend"}, "p=none f"}, AcceptedCase{{"--event"}, "p=none e"},
        AcceptedCase{{"-a", "-a"}, "p=none a"}, AcceptedCase{{"-sm", "-a", "-p", "X"}, "p=X a sm"},
        AcceptedCase{{"-if"}, "p=none i f"}, AcceptedCase{{"-mfe"}, "p=none m f e"},
        AcceptedCase{{"-ifpX"}, "p=X i f"}, AcceptedCase{{"-sm", "-c"}, "p=none c sm"},
        AcceptedCase{{"--backfill"}, "p=none backfill"}, AcceptedCase{{"--b"}, "p=none backfill"},
        AcceptedCase{{"--back", "-p", "X"}, "p=X backfill"},
        AcceptedCase{{"-pX", "--backfill"}, "p=X backfill"}));

// One refused argument list and the whole message expected for it. The match is exact, so
// rewording a message in the parser means changing its rows here.
struct RejectedCase {
  std::vector<std::string> arguments;
  const char* expected_error;
};

void PrintTo(const RejectedCase& c, std::ostream* out) { *out << joined(c.arguments); }

class CommandLineRejected : public ::testing::TestWithParam<RejectedCase> {};

// A list that the parser accepts fails here too, since error_of then returns "(no error)", which
// no row expects.
TEST_P(CommandLineRejected, FailsWith) {
  EXPECT_EQ(error_of(GetParam().arguments), GetParam().expected_error);
}

// "-cs" is ambiguous because it may be -c with a joined "s" or the start of -csd. "-sla" fails
// since -s takes no value and the rest, "la", is no option. After "-af" the "=" is quoted as the
// refused text, whereas "-a=" quotes the empty text behind it. A bare "--" counts as a prefix, and
// its list of matches leaves out --archive and --players, which need their whole names; hence
// "--arch" is unrecognized. An ambiguity is reported ahead of unknown arguments, as "x -cs" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRejected,
    ::testing::Values(
        RejectedCase{{"-cs"}, "ambiguous option: -cs could match -c, -csd"},
        RejectedCase{{"-cm"}, "ambiguous option: -cm could match -c, -cmd"},
        RejectedCase{{"-ce"}, "ambiguous option: -ce could match -c, -cef"},
        RejectedCase{{"-cf"}, "ambiguous option: -cf could match -c, -cff"},
        RejectedCase{{"--c"},
                     "ambiguous option: --c could match --cod_points, --connected_accounts, "
                     "--clean, --clean_stats_data, --clean_match_data, --clean_friend_feed, "
                     "--clean_event_feed"},
        RejectedCase{{"--clean_"},
                     "ambiguous option: --clean_ could match --clean_stats_data, "
                     "--clean_match_data, --clean_friend_feed, --clean_event_feed"},
        RejectedCase{{"--s"},
                     "ambiguous option: --s could match --season_loot, --settings, "
                     "--split_matches"},
        RejectedCase{{"--c=1"},
                     "ambiguous option: --c=1 could match --cod_points, --connected_accounts, "
                     "--clean, --clean_stats_data, --clean_match_data, --clean_friend_feed, "
                     "--clean_event_feed"},
        RejectedCase{{"--archive"}, "argument --archive: expected one argument"},
        RejectedCase{{"--players", "g", "-p", "X"},
                     "argument --players: not allowed with argument -p/--player_name"},
        RejectedCase{{"--players", "g", "--lobbies"},
                     "argument --players: not allowed with argument --lobbies"},
        RejectedCase{{"--players", "g", "-c"},
                     "argument --players: not allowed with argument -c/--clean"},
        RejectedCase{{"--arch", "postgresql://h/db"},
                     "unrecognized arguments: --arch postgresql://h/db"},
        RejectedCase{{"-p"}, "argument -p/--player_name: expected one argument"},
        RejectedCase{{"-p", "-a"}, "argument -p/--player_name: expected one argument"},
        RejectedCase{{"-p", "-x"}, "argument -p/--player_name: expected one argument"},
        RejectedCase{{"-p", "-q"}, "argument -p/--player_name: expected one argument"},
        RejectedCase{{"-a", "-p"}, "argument -p/--player_name: expected one argument"},
        RejectedCase{{"-ap"}, "argument -p/--player_name: expected one argument"},
        RejectedCase{{"--all_stats=1"}, "argument -a/--all_stats: ignored explicit argument '1'"},
        RejectedCase{{"--clean="}, "argument -c/--clean: ignored explicit argument ''"},
        RejectedCase{{"-a="}, "argument -a/--all_stats: ignored explicit argument ''"},
        RejectedCase{{"-af="}, "argument -f/--friendFeed: ignored explicit argument '='"},
        RejectedCase{{"-a=1"}, "argument -a/--all_stats: ignored explicit argument '1'"},
        RejectedCase{{"-ax"}, "argument -a/--all_stats: ignored explicit argument 'x'"},
        RejectedCase{{"-afx"}, "argument -f/--friendFeed: ignored explicit argument 'x'"},
        RejectedCase{{"-sla"}, "argument -s/--settings: ignored explicit argument 'la'"},
        RejectedCase{{"x", "--nope", "-z", "y"}, "unrecognized arguments: x --nope -z y"},
        RejectedCase{{"-5"}, "unrecognized arguments: -5"},
        RejectedCase{{"-"}, "unrecognized arguments: -"},
        RejectedCase{{"-p", "A", "B"}, "unrecognized arguments: B"},
        RejectedCase{{"x", "-cs"}, "ambiguous option: -cs could match -c, -csd"},
        RejectedCase{
            {"--", "-a"},
            "ambiguous option: -- could match --help, --player_name, --title, "
            "--network, --all_stats, "
            "--season_loot, --identities, --maps, --info, --friendFeed, --eventFeed, "
            "--cod_points, --connected_accounts, --settings, --clean, "
            "--split_matches, --clean_stats_data, --clean_match_data, "
            "--clean_friend_feed, --clean_event_feed, --backfill, --report, --lobbies, --version"},
        RejectedCase{{"--backfill", "-a"},
                     "argument --backfill: not allowed with argument -a/--all_stats"},
        RejectedCase{{"-sl", "-p", "X", "--b"},
                     "argument --backfill: not allowed with argument -sl/--season_loot"},
        RejectedCase{{"--backfill", "-csd"},
                     "argument --backfill: not allowed with argument -csd/--clean_stats_data"},
        RejectedCase{{"-c", "--backfill"},
                     "argument --backfill: not allowed with argument -c/--clean"},
        RejectedCase{{"--backfill=1"}, "argument --backfill: ignored explicit argument '1'"},
        RejectedCase{{"-b"}, "unrecognized arguments: -b"}));

// Help is asked for even beside an unknown argument: {"-a", "-h", "x"} gives help, not an error
// about x. Errors in the form of an option still come first, as the two checks after the loop
// show.
TEST(CommandLine, HelpWins) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"--he"}, {"-a", "-h", "x"}, {"-ah"}, {"-ha"}}) {
    // Calls the parser directly, because parse() would record a failure as soon as help is set.
    EXPECT_TRUE(parse_command_line(arguments).help) << arguments.front();
  }
  // "-ha" is accepted since -a is an option that can be joined, but "x" is none, so it is refused
  // as a value that -h does not take.
  EXPECT_EQ(error_of({"-hx"}), "argument -h/--help: ignored explicit argument 'x'");
  // The ambiguous argument is reported although -h stands before it, so the parser must not stop
  // at the first request for help.
  EXPECT_EQ(error_of({"-h", "-cs"}), "ambiguous option: -cs could match -c, -csd");
}

// An argument list and the one command that must be chosen for it, even when several options name
// a command.
struct DispatchCase {
  std::vector<std::string> arguments;
  Command expected;
};

void PrintTo(const DispatchCase& c, std::ostream* out) { *out << joined(c.arguments); }

class CommandLineDispatch : public ::testing::TestWithParam<DispatchCase> {};

// Runs parser and choice together, so a row also fails when its arguments are not accepted.
TEST_P(CommandLineDispatch, FirstMatchingCommandWins) {
  EXPECT_EQ(velmora::tool::choose_command(parse(GetParam().arguments)), GetParam().expected);
}

// Priority decides here, not the order of the arguments: {"-c", "-sm"} still splits the matches,
// and {"-cef", "-cmd"} cleans the match data. The rows with -c place it below -sm and -csd but
// above -cff. Cleaning options win over fetch options, as with {"-cef", "-a"}, and kFetch remains
// when nothing else holds, including for no arguments at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineDispatch,
    ::testing::Values(DispatchCase{{}, Command::kFetch},
                      DispatchCase{{"-a", "-f"}, Command::kFetch},
                      DispatchCase{{"-sm", "-a", "-p", "X"}, Command::kSplitMatches},
                      DispatchCase{{"-c", "-sm"}, Command::kSplitMatches},
                      DispatchCase{{"-c", "-csd"}, Command::kCleanStatsData},
                      DispatchCase{{"-cef", "-cmd"}, Command::kCleanMatchData},
                      DispatchCase{{"-cff", "-c"}, Command::kClean},
                      DispatchCase{{"-cef", "-cff"}, Command::kCleanFriendFeed},
                      DispatchCase{{"-cef", "-a"}, Command::kCleanEventFeed},
                      DispatchCase{{"--backfill", "-p", "X"}, Command::kBackfill}));

// Covers the full name, the short form, two prefixes and the joined form "-av". A new long option
// that begins with "--v" would make the shortest prefix ambiguous and fail this test.
TEST(VersionOption, EveryWayOfWritingItSetsTheFlagAndNoCommand) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"-v"}, {"--v"}, {"--vers"}, {"-av"}}) {
    const Options options = parse(arguments);
    EXPECT_TRUE(options.version) << joined(arguments);
  }
  // The counterpart to the loop: without the option the flag stays false, so a parser that set it
  // for any input would not pass.
  EXPECT_FALSE(parse({"-a"}).version);
  EXPECT_EQ(error_of({"--version=1"}), "argument -v/--version: ignored explicit argument '1'");
}

// The searched text runs from the group's title to the blank line behind it, so it also proves
// that these two options stand alone in the group. Their descriptions start after 24 characters,
// the column shared by the other rows checked in this file.
TEST(HelpText, ListsTheVersionOptionBesideHelp) {
  const std::string help = velmora::tool::help_text("velmora-stats");
  EXPECT_NE(help.find("options:\n  -h, --help            show this help message and exit\n"
                      "  -v, --version         show the program's version number and exit\n\n"),
            std::string::npos)
      << help;
}

// "usage: velmora-stats " is 21 characters long, hence the 21 blanks before the later lines. The
// first line is exactly 78 characters; " [-a]" would bring it to 83, so it moves down. A bracketed
// option with its value is kept whole on one line.
TEST(UsageText, WrapsUnderTheFirstOption) {
  const std::string usage = velmora::tool::usage_text("velmora-stats");
  EXPECT_EQ(usage,
            "usage: velmora-stats [-h] [-p PLAYER_NAME] [--title TITLE] [--network NETWORK]\n"
            "                     [-a] [-sl] [-id] [-m] [-i] [-f] [-e] [-cp] [-ca] [-s]\n"
            "                     [-c] [-sm] [-csd] [-cmd] [-cff] [-cef] [--backfill]\n"
            "                     [--report] [--lobbies] [--archive URL] [--players FILE]\n"
            "                     [-v]\n");
}

TEST(UsageText, LongProgramNameStartsTheOptionsOnTheirOwnLine) {
  const std::string name(70, 'x');
  const std::string usage = velmora::tool::usage_text(name);
  // Compares the first line in full, so a trailing blank after the name would fail as well.
  EXPECT_EQ(usage.substr(0, usage.find('\n')), "usage: " + name);
  std::size_t start = 0;
  // Steps from line to line and relies on the text ending in a line break: the last find then hits
  // that break, start becomes usage.size() and the loop ends.
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    // The first line is exempt from the limit, because its length depends on the program name,
    // which cannot be wrapped.
    if (start > 0) {
      // The line break at end is not counted, so 78 is the number of characters on the line.
      EXPECT_LE(end - start, 78u);
    }
    start = end + 1;
  }
}

TEST(HelpText, GroupsAndEpilog) {
  const std::string help = velmora::tool::help_text("velmora-stats");
  // Gives the offset of a text in the help, so a smaller result stands earlier. The comparisons
  // below use this to check the order of the groups.
  const auto at = [&](const std::string& text) { return help.find(text); };
  // The line breaks in the searched text require a blank line before and after the description.
  ASSERT_NE(at("\n\nDetailed Modern Warfare (2019) statistics tool\n\n"), std::string::npos);
  // The searched texts join a group's title with its first option, so they fix which option opens
  // the group as well as where the group stands.
  EXPECT_LT(at("options:\n  -h, --help"), at("Data Fetching Options:\n  -p PLAYER_NAME"));
  EXPECT_LT(at("Data Fetching Options:"), at("Data Cleaning Options:\n  -c, --clean"));
  EXPECT_LT(at("Data Cleaning Options:"), at("History Options:\n  --backfill            Add"));
  EXPECT_NE(at("  -sm, --split_matches  Split the matches"), std::string::npos);
  // Held word for word, with its long unwrapped line and the four blanks before the last line
  // break. Trimming that whitespace or wrapping the line would break the comparison.
  const std::string epilog =
      "\n\n    Obtaining your ACT_SSO_COOKIE\n\n"
      "    - Go to https://www.callofduty.com and login with your account\n"
      "    - Once logged in, press F12 for your browsers developer tools. Then go to Application "
      "--> Storage --> Cookies --> https://www.callofduty.com and find ACT_SSO_COOKIE\n"
      "    - Enter the value when prompted\n    \n";
  // Stops the test before the subtraction below. With a help text shorter than the epilog the
  // unsigned difference would wrap round and substr would throw.
  ASSERT_GE(help.size(), epilog.size());
  EXPECT_EQ(help.substr(help.size() - epilog.size()), epilog);
  // Three line breaks in a row would be two blank lines together, which a group or epilog joined
  // with one break too many would produce.
  EXPECT_EQ(help.find("\n\n\n"), std::string::npos);
}

// --title and --network: their values, what they combine with, what they refuse.

INSTANTIATE_TEST_SUITE_P(
    TitleAndNetwork, CommandLineAccepted,
    ::testing::Values(
        AcceptedCase{{"--title", "wz"}, "p=none title=wz"},
        AcceptedCase{{"--title=mw2"}, "p=none title=mw2"},
        AcceptedCase{{"--t", "cw"}, "p=none title=cw"},
        AcceptedCase{{"--ti=vg"}, "p=none title=vg"},
        AcceptedCase{{"--title", "wz2"}, "p=none title=wz2"},
        AcceptedCase{{"--title", "mw"}, "p=none title=mw"},
        AcceptedCase{{"--title", "wz", "--title", "cw"}, "p=none title=cw"},
        AcceptedCase{{"--network", "psn"}, "p=none network=psn"},
        AcceptedCase{{"--n=xbl"}, "p=none network=xbl"},
        AcceptedCase{{"--net", "battle"}, "p=none network=battle"},
        AcceptedCase{{"--network", "activision"}, "p=none network=acti"},
        AcceptedCase{{"--title", "wz", "-p", "Name#1234567"}, "p=Name#1234567 title=wz"},
        AcceptedCase{{"--network", "psn", "-p", "Gamertag"}, "p=Gamertag network=psn"},
        AcceptedCase{{"-apX", "--title", "wz", "--network", "xbl"}, "p=X title=wz network=xbl a"},
        AcceptedCase{{"-sl", "-m", "--title=wz"}, "p=none title=wz sl m"},
        AcceptedCase{{"--backfill", "--title", "wz", "-p", "X"}, "p=X title=wz backfill"},
        AcceptedCase{{"--title=WZ", "--network", "PSN"}, "p=none title=wz network=psn"},
        AcceptedCase{{"--ti", "Mw2", "--net=Xbl"}, "p=none title=mw2 network=xbl"},
        AcceptedCase{{"--title", "wz", "-v"}, "p=none title=wz v"}));

// Case is ignored when a word is matched, but the message quotes it as typed ('Wx'). "acti" is
// refused because only the listed words count, even though describe shows that segment for
// "activision". Steam gets its own message, not the list of choices, in either case. With both
// options and -cef the message names --title, although --network came first. "--title wz
// --backfill -a" complains about -a only, since --title may go with --backfill. "-t" is unknown
// because --title has no one-letter form.
INSTANTIATE_TEST_SUITE_P(
    TitleAndNetwork, CommandLineRejected,
    ::testing::Values(
        RejectedCase{{"--title", "zz"},
                     "argument --title: invalid choice: 'zz' (choose from mw, wz, mw2, wz2, cw, "
                     "vg)"},
        RejectedCase{{"--title=Wx"},
                     "argument --title: invalid choice: 'Wx' (choose from mw, wz, mw2, wz2, cw, "
                     "vg)"},
        RejectedCase{{"--network", "STEAM"},
                     "argument --network: Steam cannot be used till further updates."},
        RejectedCase{{"--report", "--title", "wz"},
                     "argument --title: not allowed with argument --report"},
        RejectedCase{{"--network", "psn", "--report"},
                     "argument --network: not allowed with argument --report"},
        RejectedCase{{"--title="},
                     "argument --title: invalid choice: '' (choose from mw, wz, mw2, wz2, cw, vg)"},
        RejectedCase{{"--network", "uno"},
                     "argument --network: invalid choice: 'uno' (choose from activision, battle, "
                     "psn, xbl)"},
        RejectedCase{{"--network", "acti"},
                     "argument --network: invalid choice: 'acti' (choose from activision, battle, "
                     "psn, xbl)"},
        RejectedCase{{"--network", "steam"},
                     "argument --network: Steam cannot be used till further updates."},
        RejectedCase{{"--title"}, "argument --title: expected one argument"},
        RejectedCase{{"--title", "-a"}, "argument --title: expected one argument"},
        RejectedCase{{"-a", "--network"}, "argument --network: expected one argument"},
        RejectedCase{{"--title", "wz", "-c"},
                     "argument --title: not allowed with argument -c/--clean"},
        RejectedCase{{"-sm", "--network", "psn"},
                     "argument --network: not allowed with argument -sm/--split_matches"},
        RejectedCase{{"--network=xbl", "--title", "wz", "-cef"},
                     "argument --title: not allowed with argument -cef/--clean_event_feed"},
        RejectedCase{{"--title", "mw", "--clean_stats"},
                     "argument --title: not allowed with argument -csd/--clean_stats_data"},
        RejectedCase{{"-t", "wz"}, "unrecognized arguments: -t wz"},
        RejectedCase{{"--title", "wz", "--backfill", "-a"},
                     "argument --backfill: not allowed with argument -a/--all_stats"}));

// Title and network are filled in independently: giving one leaves the other at its default, and
// the order of the two arguments does not matter.
TEST(TitleChoiceOfOptions, DefaultsWhereNoneWasGiven) {
  using velmora::games;
  using velmora::platforms;
  using velmora::tool::TitleChoice;
  // Ties the result for no arguments to a default-constructed TitleChoice; the next check names
  // the actual values, so a change of the defaults cannot pass on this comparison alone.
  EXPECT_EQ(velmora::tool::title_choice(parse({})), TitleChoice{});
  // The parentheses around the braced value are needed: the preprocessor would otherwise take the
  // comma inside the braces as one between macro arguments.
  EXPECT_EQ(velmora::tool::title_choice(parse({})),
            (TitleChoice{games::ModernWarfare, platforms::Activision}));
  EXPECT_EQ(velmora::tool::title_choice(parse({"--title", "wz"})),
            (TitleChoice{games::Warzone, platforms::Activision}));
  EXPECT_EQ(velmora::tool::title_choice(parse({"--network", "psn"})),
            (TitleChoice{games::ModernWarfare, platforms::PSN}));
  EXPECT_EQ(velmora::tool::title_choice(parse({"--network", "xbl", "--title", "cw"})),
            (TitleChoice{games::ColdWar, platforms::XBOX}));
}

// Every long option and what it alone sets, before --title and --network came.
struct EarlierLongOption {
  // The full name with both dashes, since prefixes are cut from it and compared with it directly.
  std::string name;
  std::vector<std::string> after_it;  // a value, for the options that take one
};

// Built once on the first call and never changed, so the pointers that earlier_meaning returns
// into it stay valid. The list stands apart from the parser's own options on purpose of
// comparison: adding a name here changes which prefixes count as ambiguous and so what the prefix
// test demands.
const std::vector<EarlierLongOption>& earlier_long_options() {
  static const std::vector<EarlierLongOption> options = {{"--help", {}},
                                                         {"--player_name", {"X"}},
                                                         {"--all_stats", {}},
                                                         {"--season_loot", {}},
                                                         {"--identities", {}},
                                                         {"--maps", {}},
                                                         {"--info", {}},
                                                         {"--friendFeed", {}},
                                                         {"--eventFeed", {}},
                                                         {"--cod_points", {}},
                                                         {"--connected_accounts", {}},
                                                         {"--settings", {}},
                                                         {"--clean", {}},
                                                         {"--split_matches", {}},
                                                         {"--clean_stats_data", {}},
                                                         {"--clean_match_data", {}},
                                                         {"--clean_friend_feed", {}},
                                                         {"--clean_event_feed", {}},
                                                         {"--backfill", {}},
                                                         {"--report", {}},
                                                         {"--version", {}}};
  return options;
}

// The one earlier option that a prefix named, or none when it was ambiguous
// then (a name in full wins over the longer ones).
const EarlierLongOption* earlier_meaning(const std::string& prefix) {
  // For "--cod" one name matches and is returned. For "--co" both --cod_points and
  // --connected_accounts match, so the result is null. The order of the list does not affect the
  // outcome.
  const EarlierLongOption* found = nullptr;
  int matches = 0;
  for (const EarlierLongOption& option : earlier_long_options()) {
    // Returns at once, whatever was counted before. Without this "--clean" would count five
    // matches, itself and the four longer names, and seem ambiguous.
    if (option.name == prefix) return &option;
    if (option.name.starts_with(prefix)) {
      found = &option;
      ++matches;
    }
  }
  // Null also covers a prefix that matches no name at all.
  return matches == 1 ? found : nullptr;
}

// Puts any outcome into one text, so that two spellings can be compared even if one is refused.
// Help needs its own word because describe does not show it.
std::string meaning_of(const std::vector<std::string>& arguments) {
  try {
    const auto parsed = parse_command_line(arguments);
    return parsed.help ? "help" : describe(parsed.options);
  } catch (const CommandLineError& error) {
    return std::string("error: ") + error.what();
  }
}

// Compares a shortened spelling with the full one through the parser itself, so the expected
// meaning of an option is not written down a second time.
TEST(LongOptionPrefixes, EveryAbbreviationAcceptedBeforeStillMeansTheSame) {
  int checked = 0;
  for (const EarlierLongOption& option : earlier_long_options()) {
    // Starts at the two dashes and one letter and runs up to the full name, which is therefore
    // checked as well.
    for (std::size_t length = 3; length <= option.name.size(); ++length) {
      const std::string prefix = option.name.substr(0, length);
      // The prefix was cut from a listed name, so at least one name matches and null can only mean
      // an ambiguity here.
      const EarlierLongOption* meaning = earlier_meaning(prefix);
      std::vector<std::string> abbreviated{prefix};
      // In the ambiguous case this holds the bare prefix merely to have a value; the loop moves on
      // before using it.
      std::vector<std::string> in_full{meaning != nullptr ? meaning->name : prefix};
      if (meaning == nullptr) {
        // Ambiguous before: still an error.
        EXPECT_TRUE(meaning_of(abbreviated).starts_with("error: ambiguous option: ")) << prefix;
        continue;
      }
      // Both spellings get the same value, such as "X" after "--pl" and after "--player_name",
      // because without one both would be refused.
      abbreviated.insert(abbreviated.end(), meaning->after_it.begin(), meaning->after_it.end());
      in_full.insert(in_full.end(), meaning->after_it.begin(), meaning->after_it.end());
      EXPECT_EQ(meaning_of(abbreviated), meaning_of(in_full)) << prefix;
      // Two equal error texts would satisfy the comparison above, so the full spelling must also
      // be accepted.
      EXPECT_FALSE(meaning_of(in_full).starts_with("error")) << prefix;
      ++checked;
    }
  }
  // Guards against a loop that checks next to nothing. The list yields 212 prefixes, of which 35
  // are ambiguous, so 177 are counted at present.
  EXPECT_GT(checked, 150);
}

TEST(HelpText, ShowsTitleAndNetworkWithEveryValue) {
  const std::string help = velmora::tool::help_text("velmora-stats");
  // The leading blanks and the padding to 24 characters match the row in the option list and not
  // the usage line, where the same words stand in brackets.
  const std::size_t title = help.find("  --title TITLE         ");
  const std::size_t network = help.find("  --network NETWORK     ");
  const std::size_t after = help.find("  -a, --all_stats");
  // Both offsets are used to cut the help text below, so a missing row has to end the test here.
  ASSERT_NE(title, std::string::npos) << help;
  ASSERT_NE(network, std::string::npos) << help;
  EXPECT_LT(help.find("Data Fetching Options:\n  -p PLAYER_NAME"), title);
  EXPECT_LT(title, network);
  EXPECT_LT(network, after);
  // The help texts name every allowed word with the name people know it by
  // (compared with the help's line breaks and indentation made one blank).
  const auto unwrapped = [](std::string text) {
    // Turns a run of blanks and line breaks into one blank and drops those at the start: "a\n
    // b" becomes "a b". A name that the help wraps across two lines can then still be found.
    std::string out;
    for (const char c : text) {
      if (c == '\n' || c == ' ') {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
    return out;
  };
  // The cut ends where the next option begins, so a word that appears only in another option's
  // description does not count.
  const std::string title_help = unwrapped(help.substr(title, network - title));
  // Walks the tool's own table, so a title added there fails this test until the help text
  // mentions it.
  for (const velmora::tool::TitleName& name : velmora::tool::kTitleNames) {
    // The closing parenthesis is left out of the search, which lets the help add more words after
    // the display name.
    EXPECT_NE(title_help.find(std::string(name.word) + " (" + std::string(name.display)),
              std::string::npos)
        << name.word << " in\n"
        << title_help;
  }
  // The same check for the networks, on the text between --network and the row of -a.
  const std::string network_help = unwrapped(help.substr(network, after - network));
  for (const velmora::tool::NetworkName& name : velmora::tool::kNetworkNames) {
    EXPECT_NE(network_help.find(std::string(name.word) + " (" + std::string(name.display)),
              std::string::npos)
        << name.word << " in\n"
        << network_help;
  }
}

}  // namespace

namespace {

TEST(FailureText, OneLineAndOutOfMemoryInWords) {
  // CR and LF are replaced one for one, so "\r\n" leaves two blanks between "second" and "third".
  // Merging them into one would break this expectation.
  EXPECT_EQ(velmora::tool::failure_text(std::runtime_error("first\nsecond\r\nthird")),
            "first second  third");
  const std::string memory = velmora::tool::failure_text(std::bad_alloc());
  // Only the beginning is fixed, so further words may follow. The next check makes sure that the
  // exception's own name is not among them.
  EXPECT_TRUE(memory.starts_with("out of memory")) << memory;
  EXPECT_EQ(memory.find("bad_alloc"), std::string::npos) << memory;
}

}  // namespace
