// File: the command line of velmora-stats.
//
// Options stand in three titled groups. Long options may be shortened to any
// unambiguous prefix (a name given in full wins over longer ones), one-letter
// options may be written together behind one dash (-af, -apNAME), and the value
// of -p may be attached (-pNAME, -p=NAME, --player_name=NAME) or follow as the
// next argument unless that begins with a dash and is no negative number; so
// may the values of --title and --network (--title=wz, --title wz), which must
// be one of their listed words.
#pragma once

#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tool/cli/data_sets.hpp"
#include "tool/cli/title_choice.hpp"
#include "velmora/platforms.hpp"

namespace velmora::tool {

/** The parsed options, named after the long options. */
struct Options {
  std::optional<std::string> player_name;
  /** --title, when given. */
  std::optional<velmora::games> title;
  /** --network, when given (never Steam: the command line refuses it). */
  std::optional<velmora::platforms> network;
  /**
   * -a and the data sets of the fetch options; its title_choice is
   * title_choice(*this) once parsed.
   */
  FetchSelection fetch;
  bool clean = false;
  bool split_matches = false;
  bool clean_stats_data = false;
  bool clean_match_data = false;
  bool clean_friend_feed = false;
  bool clean_event_feed = false;
  bool backfill = false;
  bool lobbies = false;
  bool report = false;
  /** --players: the file of the players of a group run, when given. */
  std::optional<std::string> players_file;
  /** --archive: the PostgreSQL connection URI of the match archive, when given. */
  std::optional<std::string> archive;
  /** --version: print the version and end the run (main acts on it before any command). */
  bool version = false;

  bool operator==(const Options&) const = default;
};

/** A command-line error; the message is the problem, without program name. */
class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/** What the command line asks for: the help text, or a run with options. */
struct ParsedCommandLine {
  bool help = false;
  Options options;
};

/**
 * Parses the arguments (without the program name). Unknown arguments are all
 * collected and reported together at the end. An option of the history group
 * together with a data-cleaning option or a fetch option other than -p,
 * --title and --network is an error naming both, and so is --title or
 * --network together with a data-cleaning option or --report. A --title or --network
 * value outside its list is an error listing the allowed ones; --network
 * steam is refused with the library's own message. Throws CommandLineError.
 */
ParsedCommandLine parse_command_line(std::span<const std::string> arguments);

/** The title and network that the options choose: the defaults where none was given. */
TitleChoice title_choice(const Options& options);

/** The usage line(s), wrapped, ending in a line break. */
std::string usage_text(std::string_view program_name);

/** The whole help output, ending in a line break. */
std::string help_text(std::string_view program_name);

/** The command that the options choose; the first that holds wins. */
enum class Command {
  kSplitMatches,
  kCleanStatsData,
  kCleanMatchData,
  kClean,
  kCleanFriendFeed,
  kCleanEventFeed,
  kBackfill,
  kLobbies,
  kReport,
  kFetch,
};

Command choose_command(const Options& options);

/** A message for the one error line: its line breaks (CR, LF) made blanks. */
std::string one_line(std::string message);

/**
 * The text of the one error line for a command that failed with `error`: its
 * message on one line; running out of memory is said in words ("out of
 * memory") rather than by the exception's name.
 */
std::string failure_text(const std::exception& error);

}  // namespace velmora::tool
