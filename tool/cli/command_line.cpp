#include "tool/cli/command_line.hpp"

#include <array>
#include <new>
#include <vector>

#include "tool/cli/data_sets.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/ascii.hpp"

namespace velmora::tool {
namespace {

constexpr std::string_view kDataFetching = "Data Fetching Options";
constexpr std::string_view kDataCleaning = "Data Cleaning Options";
constexpr std::string_view kHistory = "History Options";
constexpr std::string_view kPlayerPlaceholder = "PLAYER_NAME";
constexpr std::string_view kDescription = "Detailed Modern Warfare (2019) statistics tool";
constexpr std::string_view kSiteAddress = "https://www.callofduty.com";

// Help output layout: 80 columns less a margin, help texts from column 24.
constexpr std::size_t kWidth = 78;
constexpr std::size_t kHelpColumn = 24;

// One row of the option table: both names, the group, the help text, what
// it sets (a flag of the options or a data set of the fetch), and for an
// option that takes a value the placeholder that the help shows for it.
struct OptionRow {
  std::string_view short_name;  // empty for a long option only
  std::string_view long_name;
  std::string_view group;  // empty for the parser's own help option
  std::string_view help;
  bool Options::*flag;                // null for -h, the data sets and the options with a value
  std::string_view placeholder = {};  // empty for the options that take none
  std::optional<DataSet> data_set = {};
  // Taken only when written in full: a prefix of it keeps meaning the option
  // it meant before this one came.
  bool whole_name_only = false;
};

// The options before the data sets' own, in table order.
// A new long option must not begin like an existing one (--h, --p, --a, --s,
// --i, --m, --f, --e, --c, --b, --r, --v, --t, --n), or an abbreviation that
// works today would become ambiguous; one that does is taken by its whole
// name only (whole_name_only).
constexpr std::array<OptionRow, 5> kLeadingOptions{{
    {"-h", "--help", "", "show this help message and exit", nullptr},
    {"-p", "--player_name", kDataFetching, "Player's username (with #1234567)", nullptr,
     kPlayerPlaceholder},
    {"", "--title", kDataFetching,
     "Game title: mw (Modern Warfare, the default), wz (Warzone), mw2 (Modern Warfare II), wz2 "
     "(Warzone 2), cw (Cold War), vg (Vanguard); the files of another title go to stats/TITLE/",
     nullptr, "TITLE"},
    {"", "--network", kDataFetching,
     "The player's account network: activision (Activision ID, the default), battle "
     "(Battle.net), psn (PlayStation Network), xbl (Xbox Live); the files of another network "
     "go to stats/TITLE-NETWORK/",
     nullptr, "NETWORK"},
    {"-a", "--all_stats", kDataFetching, "Fetch all the different types of stats data", nullptr},
}};

// The options after the data sets' own, in table order.
constexpr std::array<OptionRow, 12> kTrailingOptions{{
    {"-c", "--clean", kDataCleaning, "Beautify all data", &Options::clean},
    {"-sm", "--split_matches", kDataCleaning,
     "Split the matches into separate JSON files within the 'matches' subfolder",
     &Options::split_matches},
    {"-csd", "--clean_stats_data", kDataCleaning,
     "Beautify the data and convert to human-readable strings in stats.json",
     &Options::clean_stats_data},
    {"-cmd", "--clean_match_data", kDataCleaning,
     "Beautify the match data and convert to human-readable strings in match_info.json",
     &Options::clean_match_data},
    {"-cff", "--clean_friend_feed", kDataCleaning, "Clean the friend feed data",
     &Options::clean_friend_feed},
    {"-cef", "--clean_event_feed", kDataCleaning, "Clean the event feed data",
     &Options::clean_event_feed},
    {"", "--backfill", kHistory,
     "Add the player's older matches, page by page, to the match archive stats/history.sqlite",
     &Options::backfill},
    {"", "--report", kHistory,
     "Write stats/report.html (charts of your progress) and stats/matches.csv from the match "
     "archive: the player given with -p, or every player",
     &Options::report},
    {"", "--lobbies", kHistory,
     "Add the lobbies (every player of the match) of the player's archived matches that have "
     "none to the match archive",
     &Options::lobbies},
    {"",
     "--archive",
     kHistory,
     "Keep the match archive in this PostgreSQL database (postgresql://user@host/database, "
     "also VELMORA_ARCHIVE) instead of stats/history.sqlite, for a group that shares one "
     "history; only the whole name --archive is taken",
     nullptr,
     "URL",
     {},
     true},
    {"",
     "--players",
     kHistory,
     "Fetch (or with --backfill backfill, with --report show) each player of FILE in one run: "
     "one player a line, optionally followed by --title and --network words, # comments; only "
     "the whole name --players is taken",
     nullptr,
     "FILE",
     {},
     true},
    // Last, so the rows above keep their places; the help lists it beside -h.
    {"-v", "--version", "", "show the program's version number and exit", &Options::version},
}};

// The whole table: the leading options, a row for each data set that an
// option asks for, the trailing options.
std::vector<OptionRow> option_table() {
  std::vector<OptionRow> rows(kLeadingOptions.begin(), kLeadingOptions.end());
  for (const DataSetRow& data_set : kDataSets) {
    if (data_set.long_name.empty()) continue;
    rows.push_back({data_set.short_name,
                    data_set.long_name,
                    kDataFetching,
                    data_set.help,
                    nullptr,
                    {},
                    data_set.data_set});
  }
  rows.insert(rows.end(), kTrailingOptions.begin(), kTrailingOptions.end());
  return rows;
}

const std::vector<OptionRow> kOptions = option_table();

constexpr std::size_t kHelpOption = 0;
constexpr std::size_t kPlayerOption = 1;
constexpr std::size_t kTitleOption = 2;
constexpr std::size_t kNetworkOption = 3;
constexpr std::size_t kAllStatsOption = 4;

// The row of the long option `long_name`.
std::size_t option_named(std::string_view long_name) {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (kOptions[i].long_name == long_name) return i;
  }
  return kOptions.size();
}

const std::size_t kArchiveOption = option_named("--archive");
const std::size_t kPlayersOption = option_named("--players");

// Whether the options set the flag or data set of a row (false for the options with a value).
bool is_set(const OptionRow& row, const Options& options) {
  if (row.flag != nullptr) return options.*row.flag;
  if (row.data_set) return options.fetch.has(*row.data_set);
  return &row == &kOptions[kAllStatsOption] && options.fetch.all_stats;
}

bool takes_value(std::size_t option) { return !kOptions[option].placeholder.empty(); }

// One option string (short or long) of an option, in table order.
struct OptionString {
  std::string_view text;
  std::size_t option;
};

std::vector<OptionString> option_strings() {
  std::vector<OptionString> strings;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (!kOptions[i].short_name.empty()) strings.push_back({kOptions[i].short_name, i});
    strings.push_back({kOptions[i].long_name, i});
  }
  return strings;
}

const std::vector<OptionString>& all_option_strings() {
  static const std::vector<OptionString> strings = option_strings();
  return strings;
}

std::optional<std::size_t> exact_option(std::string_view text) {
  for (const OptionString& candidate : all_option_strings()) {
    if (candidate.text == text) return candidate.option;
  }
  return std::nullopt;
}

std::string names_of(std::size_t option) {
  if (kOptions[option].short_name.empty()) return std::string(kOptions[option].long_name);
  return std::string(kOptions[option].short_name) + "/" + std::string(kOptions[option].long_name);
}

// A history option may come with -p only: it fetches nothing else and cleans nothing.
void check_history_options(const Options& options) {
  for (const OptionRow& history : kOptions) {
    if (history.group != kHistory || !is_set(history, options)) continue;
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
      const OptionRow& other = kOptions[i];
      const bool excluded = other.group == kDataFetching || other.group == kDataCleaning ||
                            (other.group == kHistory && &other != &history);
      if (excluded && is_set(other, options)) {
        throw CommandLineError("argument " + std::string(history.long_name) +
                               ": not allowed with argument " + names_of(i));
      }
    }
  }
}

// A players file names the players of a fetch, a backfill or a report: not
// with -p, and not with a command that works on one player or on the files.
void check_players_option(const Options& options) {
  if (!options.players_file) return;
  if (options.player_name) {
    throw CommandLineError("argument --players: not allowed with argument " +
                           names_of(kPlayerOption));
  }
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const OptionRow& other = kOptions[i];
    const bool excluded = other.group == kDataCleaning || other.flag == &Options::lobbies;
    if (excluded && is_set(other, options)) {
      throw CommandLineError("argument --players: not allowed with argument " + names_of(i));
    }
  }
}

// --title and --network choose what a fetch or a backfill works on; the
// data-cleaning options work on the files of stats/ alone, and the report
// shows every title of the archive, each in its own part.
void check_title_options(const Options& options) {
  for (const std::size_t chooser : {kTitleOption, kNetworkOption}) {
    const bool given =
        chooser == kTitleOption ? options.title.has_value() : options.network.has_value();
    if (!given) continue;
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
      const OptionRow& other = kOptions[i];
      const bool excluded = other.group == kDataCleaning || other.flag == &Options::report;
      if (excluded && is_set(other, options)) {
        throw CommandLineError("argument " + names_of(chooser) + ": not allowed with argument " +
                               names_of(i));
      }
    }
  }
}

velmora::games title_value(std::string_view word) {
  if (const auto title = title_named(word)) return *title;
  throw CommandLineError("argument " + names_of(kTitleOption) + ": invalid choice: '" +
                         std::string(word) + "' (choose from " + listed_words(kTitleNames) + ")");
}

velmora::platforms network_value(std::string_view word) {
  if (ascii_equal_ignore_case(word, kSteamWord)) {
    // The library's own refusal, word for word.
    try {
      velmora::require_player_platform(velmora::platforms::Steam);
    } catch (const velmora::InvalidPlatform& refusal) {
      throw CommandLineError("argument " + names_of(kNetworkOption) + ": " + refusal.what());
    }
  }
  if (const auto network = network_named(word)) return *network;
  throw CommandLineError("argument " + names_of(kNetworkOption) + ": invalid choice: '" +
                         std::string(word) + "' (choose from " + listed_words(kNetworkNames) + ")");
}

// -5, -12, -.5, -1.5: such words are values, since no option looks like them.
bool looks_like_negative_number(std::string_view text) {
  if (text.size() < 2 || text[0] != '-') return false;
  text.remove_prefix(1);
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  for (char c : whole) {
    if (!is_digit(c)) return false;
  }
  if (point == std::string_view::npos) return !whole.empty();
  const std::string_view fraction = text.substr(point + 1);
  if (fraction.empty()) return false;
  for (char c : fraction) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// An option that a word names: which one, the option string it was matched
// by (e.g. "-a" for "-af") and a value written into the same word.
struct OptionMatch {
  std::size_t option = 0;
  std::string_view option_string = {};
  std::optional<std::string> attached = {};
};

// What one argument is, decided before any option acts: a value, an option
// (then `match` says which), or something unknown.
struct ClassifiedWord {
  enum class Kind { kValue, kOption, kUnknown } kind = Kind::kValue;
  OptionMatch match = {};
};

// The options that a word which is no option string of its own could mean.
std::vector<OptionMatch> candidate_matches(const std::string& word) {
  std::vector<OptionMatch> matches;
  if (word.starts_with("--")) {
    const std::size_t equals = word.find('=');
    const std::string prefix = word.substr(0, equals);
    std::optional<std::string> attached;
    if (equals != std::string::npos) attached = word.substr(equals + 1);
    for (const OptionString& candidate : all_option_strings()) {
      if (candidate.text.starts_with("--") && candidate.text.starts_with(prefix) &&
          !kOptions[candidate.option].whole_name_only) {
        matches.push_back({candidate.option, candidate.text, attached});
      }
    }
    return matches;
  }
  const std::string_view first_letter = std::string_view(word).substr(0, 2);
  for (const OptionString& candidate : all_option_strings()) {
    if (candidate.text == first_letter) {
      matches.push_back({candidate.option, candidate.text, word.substr(2)});
    } else if (candidate.text.starts_with(word)) {
      matches.push_back({candidate.option, candidate.text, std::nullopt});
    }
  }
  return matches;
}

ClassifiedWord classify(const std::string& word) {
  using Kind = ClassifiedWord::Kind;
  if (word.empty() || word[0] != '-') return {};
  if (const auto option = exact_option(word)) {
    return {Kind::kOption,
            {*option,
             kOptions[*option].short_name == word ? kOptions[*option].short_name
                                                  : kOptions[*option].long_name,
             std::nullopt}};
  }
  if (word.size() == 1) return {Kind::kUnknown};
  if (const std::size_t equals = word.find('='); equals != std::string::npos) {
    const std::string name = word.substr(0, equals);
    if (const auto option = exact_option(name)) {
      const std::string_view matched = kOptions[*option].short_name == name
                                           ? kOptions[*option].short_name
                                           : kOptions[*option].long_name;
      return {Kind::kOption, {*option, matched, word.substr(equals + 1)}};
    }
  }
  std::vector<OptionMatch> matches = candidate_matches(word);
  if (matches.size() > 1) {
    std::string listed;
    for (const OptionMatch& match : matches) {
      if (!listed.empty()) listed += ", ";
      listed += match.option_string;
    }
    throw CommandLineError("ambiguous option: " + word + " could match " + listed);
  }
  if (matches.size() == 1) return {Kind::kOption, std::move(matches[0])};
  if (looks_like_negative_number(word)) return {};
  return {Kind::kUnknown};
}

class Parser {
 public:
  explicit Parser(std::span<const std::string> arguments) : arguments_(arguments) {
    for (const std::string& argument : arguments_) words_.push_back(classify(argument));
  }

  ParsedCommandLine parse() {
    ParsedCommandLine result;
    std::vector<std::string_view> unrecognized;
    std::size_t i = 0;
    while (i < arguments_.size()) {
      if (words_[i].kind != ClassifiedWord::Kind::kOption) {
        unrecognized.push_back(arguments_[i]);
        ++i;
        continue;
      }
      if (take_option(i, result)) {
        result.help = true;
        return result;
      }
    }
    if (!unrecognized.empty()) {
      std::string listed;
      for (std::string_view argument : unrecognized) {
        if (!listed.empty()) listed += ' ';
        listed += argument;
      }
      throw CommandLineError("unrecognized arguments: " + listed);
    }
    check_history_options(result.options);
    check_players_option(result.options);
    check_title_options(result.options);
    result.options.fetch.title_choice = title_choice(result.options);
    return result;
  }

 private:
  // Acts on the option word at i and the value it takes; advances i past them.
  // Returns true when the help option was met.
  bool take_option(std::size_t& i, ParsedCommandLine& result) {
    std::size_t option = words_[i].match.option;
    std::string_view option_string = words_[i].match.option_string;
    std::optional<std::string> attached = words_[i].match.attached;
    // A bundle is read whole before any of it acts, so a fault later in the
    // word wins over a help option earlier in it.
    bool help = false;
    for (;;) {
      help = help || option == kHelpOption;
      if (takes_value(option)) {
        if (attached) {
          set_value(option, *attached, result.options);
          ++i;
        } else if (i + 1 < arguments_.size() &&
                   words_[i + 1].kind == ClassifiedWord::Kind::kValue) {
          set_value(option, arguments_[i + 1], result.options);
          i += 2;
        } else {
          throw CommandLineError("argument " + names_of(option) + ": expected one argument");
        }
        return help;
      }
      if (!attached) {
        set_flag(option, result.options);
        ++i;
        return help;
      }
      // Letters written behind a one-letter flag are further one-letter
      // options; an empty value ("-a=", "--clean=") is a value all the same.
      std::optional<std::size_t> next_option;
      if (!option_string.starts_with("--") && !attached->empty()) {
        next_option = exact_option(std::string{'-', attached->front()});
      }
      if (!next_option) {
        throw CommandLineError("argument " + names_of(option) + ": ignored explicit argument '" +
                               *attached + "'");
      }
      set_flag(option, result.options);
      option = *next_option;
      option_string = kOptions[option].short_name;
      attached = attached->size() > 1 ? std::optional(attached->substr(1)) : std::nullopt;
    }
  }

  static void set_value(std::size_t option, const std::string& value, Options& options) {
    if (option == kPlayerOption) options.player_name = value;
    if (option == kTitleOption) options.title = title_value(value);
    if (option == kNetworkOption) options.network = network_value(value);
    if (option == kArchiveOption) options.archive = value;
    if (option == kPlayersOption) options.players_file = value;
  }

  static void set_flag(std::size_t option, Options& options) {
    const OptionRow& row = kOptions[option];
    if (row.flag != nullptr) options.*row.flag = true;
    if (row.data_set) options.fetch.set(*row.data_set);
    if (option == kAllStatsOption) options.fetch.all_stats = true;
  }

  std::span<const std::string> arguments_;
  std::vector<ClassifiedWord> words_;
};

std::string invocation_of(const OptionRow& option) {
  const std::string value = option.placeholder.empty() ? "" : " " + std::string(option.placeholder);
  if (option.short_name.empty()) return std::string(option.long_name) + value;
  return std::string(option.short_name) + value + ", " + std::string(option.long_name) + value;
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string option_help(const OptionRow& option) {
  const std::string indent(2, ' ');
  const std::string invocation = invocation_of(option);
  const std::vector<std::string> help = wrap_words(option.help, kWidth - kHelpColumn);
  std::string out;
  const std::size_t invocation_width = kHelpColumn - indent.size() - 2;
  std::size_t first_help_line = 0;
  if (invocation.size() <= invocation_width) {
    out += indent + invocation + std::string(invocation_width - invocation.size() + 2, ' ');
    out += help.empty() ? "" : help[0];
    out += '\n';
    first_help_line = 1;
  } else {
    out += indent + invocation + '\n';
  }
  for (std::size_t k = first_help_line; k < help.size(); ++k) {
    out += std::string(kHelpColumn, ' ') + help[k] + '\n';
  }
  return out;
}

std::string group_help(std::string_view title, std::string_view group) {
  std::string out = std::string(title) + ":\n";
  for (const OptionRow& option : kOptions) {
    if (option.group == group) out += option_help(option);
  }
  return out;
}

std::string epilog() {
  const std::string site(kSiteAddress);
  return "    Obtaining your ACT_SSO_COOKIE\n"
         "\n"
         "    - Go to " +
         site +
         " and login with your account\n"
         "    - Once logged in, press F12 for your browsers developer tools. Then go to "
         "Application --> Storage --> Cookies --> " +
         site +
         " and find ACT_SSO_COOKIE\n"
         "    - Enter the value when prompted\n"
         "    \n";
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> arguments) {
  return Parser(arguments).parse();
}

std::string usage_text(std::string_view program_name) {
  const std::string prefix = "usage: ";
  std::vector<std::string> parts;
  for (const OptionRow& option : kOptions) {
    std::string part(1, '[');
    part += option.short_name.empty() ? option.long_name : option.short_name;
    if (!option.placeholder.empty()) {
      part += ' ';
      part += option.placeholder;
    }
    part += ']';
    parts.push_back(part);
  }
  // The options continue under the first one, or under the program name's
  // start when the name is too long to leave room beside it.
  const bool beside_name = prefix.size() + program_name.size() <= kWidth * 3 / 4;
  const std::size_t indent = beside_name ? prefix.size() + program_name.size() + 1 : prefix.size();
  std::string out = prefix + std::string(program_name);
  std::size_t line_length = out.size();
  if (!beside_name) {
    out += '\n' + std::string(indent, ' ');
    line_length = indent;
  }
  bool line_empty = !beside_name;
  for (const std::string& part : parts) {
    if (!line_empty && line_length + 1 + part.size() > kWidth) {
      out += '\n' + std::string(indent, ' ');
      line_length = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++line_length;
    }
    out += part;
    line_length += part.size();
    line_empty = false;
  }
  return out + '\n';
}

std::string help_text(std::string_view program_name) {
  std::string out = usage_text(program_name);
  out += '\n';
  out += std::string(kDescription) + "\n\n";
  out += group_help("options", "") + '\n';
  out += group_help(kDataFetching, kDataFetching) + '\n';
  out += group_help(kDataCleaning, kDataCleaning) + '\n';
  out += group_help(kHistory, kHistory) + '\n';
  out += epilog();
  return out;
}

std::string one_line(std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return message;
}

std::string failure_text(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "out of memory: the data is too large for this machine's free memory";
  }
  return one_line(error.what());
}

TitleChoice title_choice(const Options& options) {
  const TitleChoice defaults;
  return TitleChoice{options.title.value_or(defaults.title),
                     options.network.value_or(defaults.network)};
}

Command choose_command(const Options& options) {
  if (options.split_matches) return Command::kSplitMatches;
  if (options.clean_stats_data) return Command::kCleanStatsData;
  if (options.clean_match_data) return Command::kCleanMatchData;
  if (options.clean) return Command::kClean;
  if (options.clean_friend_feed) return Command::kCleanFriendFeed;
  if (options.clean_event_feed) return Command::kCleanEventFeed;
  if (options.backfill) return Command::kBackfill;
  if (options.report) return Command::kReport;
  if (options.lobbies) return Command::kLobbies;
  return Command::kFetch;
}

}  // namespace velmora::tool
