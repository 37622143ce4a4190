// velmora-stats: parses the command line and runs exactly one command.
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tool/archive_driver.hpp"
#include "tool/beautify.hpp"
#include "tool/command_line.hpp"
#include "tool/directory_lock.hpp"
#include "tool/feed_cleaning.hpp"
#include "tool/fetch_driver.hpp"
#include "tool/match_split.hpp"
#include "tool/names.hpp"
#include "tool/progress.hpp"
#include "tool/report_command.hpp"
#include "velmora/api.hpp"

namespace {

using namespace velmora::tool;

std::string program_name(const char* argv0) {
  const std::string path = argv0 != nullptr && *argv0 != '\0' ? argv0 : "velmora-stats";
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void run(velmora::API& api, const Options& options) {
  const Command command = choose_command(options);
  // Both create the data directory anyway; creating it first lets them hold its lock.
  if (command == Command::kFetch || command == Command::kSplitMatches) ensure_output_directory();
  std::optional<DirectoryLock> lock;
  // A backfill writes only the archive, which SQLite locks per page: a fetch
  // may run meanwhile.
  if (command != Command::kBackfill && std::filesystem::is_directory(DIR_NAME)) {
    lock.emplace(DIR_NAME);
  }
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
    case Command::kBackfill: {
      Progress progress;
      BackfillOptions backfill_options = backfill_options_from_environment();
      backfill_options.progress = &progress;
      const BackfillResult result = backfill(api, options.player_name, backfill_options);
      progress.clear();
      std::cout << backfill_summary(result) << '\n';
      break;
    }
    case Command::kReport:
      write_report(options.player_name);
      break;
    case Command::kFetch:
      get_and_save_data(api, options.player_name, options.all_stats, options.season_loot,
                        options.identities, options.maps, options.info, options.friendFeed,
                        options.eventFeed, options.cod_points, options.connected_accounts,
                        options.settings);
      break;
  }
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
    run(api, command_line.options);
    std::cout.flush();
    // The files are saved; an archive that failed meanwhile still fails the run.
    if (const std::optional<std::string> failure = archive_failure()) {
      std::cerr << program << ": error: " << one_line(*failure) << '\n';
      return 1;
    }
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << program << ": error: " << failure_text(error) << '\n';
    return 1;
  } catch (...) {
    std::cout.flush();
    std::cerr << program << ": error: unexpected failure\n";
    return 1;
  }
  return 0;
}
