// velmora-stats: parses the command line and runs exactly one command.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tool/archive/archive_place.hpp"
#include "tool/archive/archived_fetch.hpp"
#include "tool/archive/backfill.hpp"
#include "tool/archive/group_runs.hpp"
#include "tool/archive/lobbies_command.hpp"
#include "tool/clean/beautify.hpp"
#include "tool/clean/feed_cleaning.hpp"
#include "tool/clean/match_split.hpp"
#include "tool/cli/command_line.hpp"
#include "tool/cli/players_file.hpp"
#include "tool/cli/settings.hpp"
#include "tool/fetch/fetch_driver.hpp"
#include "tool/fetch/title_target.hpp"
#include "tool/report/report_command.hpp"
#include "tool/store/directory_lock.hpp"
#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"
#include "velmora/api.hpp"

namespace {

using namespace velmora::tool;

std::string program_name(const char* argv0) {
  const std::string path = argv0 != nullptr && *argv0 != '\0' ? argv0 : "velmora-stats";
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The settings that `command` uses, read from the environment and --archive.
// A mistyped value fails the run before anything is asked for.
Settings settings_for(Command command, const Options& options) {
  Settings settings;
  if (command == Command::kFetch || command == Command::kBackfill || command == Command::kLobbies) {
    settings.backfill_pause = backfill_pause_setting(process_environment);
    settings.parallel_requests = parallel_requests_setting(process_environment);
  }
  if (command == Command::kFetch || command == Command::kBackfill || command == Command::kLobbies ||
      command == Command::kReport) {
    const std::optional<std::string_view> variable = process_environment(kArchiveVariable);
    settings.archive_uri = archive_uri(
        options.archive, variable ? std::optional<std::string>(*variable) : std::nullopt);
  }
  return settings;
}

// The players of --players, read and checked before anything is asked of the API.
std::vector<GroupPlayer> group_of(const Options& options) {
  if (!options.players_file) return {};
  return parse_players_file(read_file(*options.players_file), *options.players_file,
                            title_choice(options));
}

std::vector<std::string> names_of(const std::vector<GroupPlayer>& group) {
  std::vector<std::string> names;
  for (const GroupPlayer& player : group) names.push_back(player.name);
  return names;
}

// Runs the command that the options choose. Returns the failures that end the
// run with status 1 once the command has done all it could, one line each;
// any other failure is thrown.
std::vector<std::string> run(velmora::API& api, const Options& options) {
  const Command command = choose_command(options);
  // A fetch of another title or network writes in a folder of its own, which
  // it locks instead of the data directory.
  const std::filesystem::path directory =
      command == Command::kFetch ? fetch_directory(title_choice(options)) : DIR_NAME;
  // Both create the data directory anyway; creating it first lets them hold its lock.
  if (command == Command::kFetch || command == Command::kSplitMatches) ensure_output_directory();
  if (directory != DIR_NAME) make_directories(directory);
  std::optional<DirectoryLock> lock;
  // A backfill or --lobbies writes only the archive, which SQLite locks per page: a fetch
  // may run meanwhile.
  if (command != Command::kBackfill && command != Command::kLobbies &&
      std::filesystem::is_directory(directory)) {
    lock.emplace(directory);
  }
  const Settings settings = settings_for(command, options);
  const std::vector<GroupPlayer> group = group_of(options);
  switch (command) {
    case Command::kSplitMatches:
      split_matches_into_files();
      break;
    case Command::kCleanStatsData:
      beautify_data();
      break;
    case Command::kCleanMatchData:
      beautify_match_data();
      break;
    case Command::kClean:
      beautify_data();
      beautify_match_data();
      clean_json_files({kFriendFeedFile, kEventFeedFile});
      break;
    case Command::kCleanFriendFeed:
      clean_json_files({kFriendFeedFile});
      break;
    case Command::kCleanEventFeed:
      clean_json_files({kEventFeedFile});
      break;
    case Command::kBackfill:
      if (!group.empty()) return backfill_group(api, group, settings, std::cout);
      backfill_command(api, options.player_name, title_choice(options), settings, std::cout);
      break;
    case Command::kLobbies:
      return lobbies_command(api, options.player_name, title_choice(options), settings, std::cout);
    case Command::kReport:
      write_report(options.player_name, DIR_NAME, std::cout, settings.archive_uri, names_of(group));
      break;
    case Command::kFetch:
      if (!group.empty()) return fetch_group(api, group, options.fetch, settings, std::cout);
      return fetch_and_archive(api, options.player_name, options.fetch, settings);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // The one facade of the program; creating it sends nothing.
  velmora::API api;
  const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParsedCommandLine command_line;
  try {
    command_line = parse_command_line(arguments);
  } catch (const CommandLineError& error) {
    std::cerr << usage_text(program) << program << ": error: " << error.what() << '\n';
    return 2;
  }
  if (command_line.help) {
    std::cout << help_text(program) << std::flush;
    return 0;
  }
  if (command_line.options.version) {
    std::cout << program << ' ' << VELMORA_VERSION << '\n' << std::flush;
    return 0;
  }
  try {
    const std::vector<std::string> failures = run(api, command_line.options);
    std::cout.flush();
    for (const std::string& failure : failures) {
      std::cerr << program << ": error: " << one_line(failure) << '\n';
    }
    return failures.empty() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << program << ": error: " << failure_text(error) << '\n';
    return 1;
  } catch (...) {
    std::cout.flush();
    std::cerr << program << ": error: unexpected failure\n";
    return 1;
  }
}
