/*
 * Logs in and then fetches the chosen data sets, saving each answer as a JSON file in the output
 * directory. Each data set is a constant that pairs a file name with the API call that fills it,
 * so choosing what to fetch means picking pointers to these constants. A FetchRun carries the API,
 * the player and the progress through the fetches and saves, and counts the answers that are error
 * records. Such answers do not stop the run: they are reported on standard error, and the count is
 * thrown as one FetchErrors at the end. An exception from a fetch does end the run.
 */
#include "tool/fetch_driver.hpp"

#include <boost/json/value.hpp>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tool/archive_driver.hpp"
#include "tool/console.hpp"
#include "tool/core_dumps.hpp"
#include "tool/files.hpp"
#include "tool/names.hpp"
#include "tool/progress.hpp"
#include "tool/response_record.hpp"
#include "tool/session_cookie.hpp"
#include "velmora/ascii.hpp"
#include "velmora/json.hpp"
#include "velmora/transport_error.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using velmora::platforms;

// One data set: its file, how to fetch it, what progress calls it, and whether
// the player's name is part of its request (a "Not Found" then hints at the name).
struct DataSet {
  const char* file;
  // A plain function pointer, so the lambdas below may capture nothing and get the API and the
  // player as arguments.
  json::value (*fetch)(velmora::API& api, const std::string& player);
  const char* label = "";
  bool names_the_player = false;
};

const DataSet kStats{kStatsFile,
                     [](velmora::API& api, const std::string& player) {
                       return api.ModernWarfare.fullData(platforms::Activision, player);
                     },
                     "statistics", true};
const DataSet kMatches{kMatchInfoFile,
                       [](velmora::API& api, const std::string& player) {
                         return api.ModernWarfare.combatHistory(platforms::Activision, player);
                       },
                       "match history", true};
const DataSet kSeasonLoot{"season_loot.json",
                          [](velmora::API& api, const std::string& player) {
                            return api.ModernWarfare.seasonLoot(platforms::Activision, player);
                          },
                          "season loot", true};
const DataSet kIdentities{
    "identities.json",
    [](velmora::API& api, const std::string&) { return api.Me.loggedInIdentities(); }, "identities",
    false};
const DataSet kMaps{"map_list.json",
                    [](velmora::API& api, const std::string&) {
                      return api.ModernWarfare.mapList(platforms::Activision);
                    },
                    "map list", false};
const DataSet kInfo{"info.json",
                    [](velmora::API& api, const std::string&) { return api.Me.info(); },
                    "account summary", false};
const DataSet kFriendFeed{kFriendFeedFile,
                          [](velmora::API& api, const std::string&) { return api.Me.friendFeed(); },
                          "friend feed", false};
const DataSet kEventFeed{kEventFeedFile,
                         [](velmora::API& api, const std::string&) { return api.Me.eventFeed(); },
                         "event feed", false};
const DataSet kCodPoints{"cp.json",
                         [](velmora::API& api, const std::string&) { return api.Me.codPoints(); },
                         "COD Point balance", false};
const DataSet kConnectedAccounts{
    "connectedAccounts.json",
    [](velmora::API& api, const std::string&) { return api.Me.connectedAccounts(); },
    "connected accounts", false};
const DataSet kSettings{"settings.json",
                        [](velmora::API& api, const std::string&) { return api.Me.settings(); },
                        "account settings", false};

// An empty name counts as none given, so it leads to the prompt as well.
std::string obtain_player(const std::optional<std::string>& player_name) {
  if (player_name && !player_name->empty()) return *player_name;
  return ask(kPlayerPrompt);
}

// Whether the file holds a record with "status" "success"; an unreadable or
// malformed file does not.
bool holds_success_record(const std::filesystem::path& path) {
  // With an error code, a path that does not exist gives false instead of an exception.
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) return false;
  try {
    return is_success_record(read_json_file(path));
  } catch (const std::exception&) {
    return false;
  }
}

// One run of the driver: the chosen data sets, fetched and saved with progress
// shown, and the data sets that came back as errors counted.
class FetchRun {
 public:
  FetchRun(velmora::API& api, std::string player, Progress& progress)
      : api_(api), player_(std::move(player)), progress_(progress) {}

  // Fetches every set in `fetch_order` before saving any, so a failed fetch
  // leaves no file.
  void fetch_all_then_save(const std::vector<const DataSet*>& fetch_order,
                           const std::vector<const DataSet*>& save_order) {
    // Keyed by the address of the data set constants, so both orders must point to the same
    // objects. A set in save_order that was not fetched makes at() throw.
    std::map<const DataSet*, json::value> fetched;
    for (const DataSet* data_set : fetch_order) fetched[data_set] = fetch(*data_set);
    // Before the saves, which replace the match_info.json that a new archive takes over.
    if (fetched.contains(&kMatches)) {
      progress_.clear();
      // Whoever fetches the match history here must fetch the statistics too, or at() throws; the
      // callers below list both.
      archive_fetched_history(player_, fetched.at(&kStats), fetched.at(&kMatches));
    }
    for (const DataSet* data_set : save_order) save(*data_set, fetched.at(data_set));
  }

  // Saves at once, so with several sets the files of the earlier ones are already there if a later
  // fetch throws.
  void fetch_and_save(const DataSet& data_set) { save(data_set, fetch(data_set)); }

  int error_count() const { return error_count_; }

 private:
  json::value fetch(const DataSet& data_set) {
    progress_.step(std::string("Fetching ") + data_set.label);
    return data_set.fetch(api_, player_);
  }

  // Saves the answer, except an error record over a file that holds a success
  // record; an error record gets its line on standard error either way.
  void save(const DataSet& data_set, const json::value& answer) {
    const std::filesystem::path path = std::filesystem::path(DIR_NAME) / data_set.file;
    if (!is_error_record(answer)) {
      progress_.step("Saving " + path.string());
      save_to_file(answer, data_set.file);
      progress_.clear();
      // The size is read back from the file at path, so the line gives what was really written;
      // file_size throws if there is no such file.
      progress_.line("Saved " + path.string() + " (" +
                     std::to_string(std::filesystem::file_size(path)) + " bytes)");
      return;
    }
    // Counted even when the earlier file is kept, since this run still did not get the data.
    ++error_count_;
    std::string outcome;
    // Must be looked up before any write, as saving the error record would replace the very data
    // this check protects. An earlier error record, a malformed file or no file at all is written
    // over.
    if (holds_success_record(path)) {
      outcome = "the earlier " + path.string() + " with data was kept";
    } else {
      save_to_file(answer, data_set.file);
      outcome = "saved as an error record";
    }
    // The progress display is cleared first so that the message on standard error does not mix
    // with it.
    progress_.clear();
    std::cerr << path.string() << ": " << describe_error_record(answer, data_set.names_the_player)
              << "; " << outcome << '\n';
  }

  velmora::API& api_;
  const std::string player_;
  Progress& progress_;
  int error_count_ = 0;
};

// The account data sets need userInfo.json; -a without it says so and goes on.
void report_missing_user_info() {
  std::cerr << "no " << std::filesystem::absolute(USER_INFO_FILE).string()
            << ": the account data sets are skipped (README, section \"Writing userInfo.json\", "
               "shows how to write it)\n";
}

}  // namespace

void ensure_output_directory() {
  // symlink_status looks at the entry itself, so a link counts as present even when its target
  // does not exist.
  std::error_code ignored;
  // A file named like the directory is left alone; the first save then fails.
  if (!std::filesystem::exists(std::filesystem::symlink_status(DIR_NAME, ignored))) {
    std::filesystem::create_directory(DIR_NAME);
  }
}

std::string describe_error_record(const json::value& record, bool names_the_player) {
  // Each step gives null when the one before it is null or has another type, so a record of any
  // shape gets a description. For example, a "data" that is a string leaves both type and message
  // null and ends as "(no message)".
  const json::object* object = record.if_object();
  const json::value* data = object != nullptr ? object->if_contains("data") : nullptr;
  const json::object* details = data != nullptr ? data->if_object() : nullptr;
  const json::value* type = details != nullptr ? details->if_contains("type") : nullptr;
  const json::value* message = details != nullptr ? details->if_contains("message") : nullptr;
  // The text comes from the answer and goes to a terminal, so unprintable characters are escaped
  // before it is put into a description.
  const std::string text = message != nullptr && message->is_string()
                               ? ascii_escape_unprintable(message->get_string())
                               : "";
  const auto is_type = [&](std::string_view kind) {
    return type != nullptr && type->is_string() && type->get_string() == kind;
  };
  std::string description;
  std::string hint;
  if (is_type(velmora::kTimeoutType)) {
    description = text.empty() ? "the request timed out" : text;
    hint = "run again later";
  } else if (is_type(velmora::kHttpErrorType)) {
    description = "the server answered with HTTP error status \"" + text + "\"";
    // The transport record keeps the reason phrase; "Not Found" is what a 404 sends.
    if (names_the_player && text == "Not Found") {
      hint = "check the player name, its letter case and its #number (Name#1234567)";
    }
  } else {
    description = "the API answered with an error: " + (text.empty() ? "(no message)" : text);
  }
  // A time-out without a message, for example, becomes "the request timed out; run again later".
  return hint.empty() ? description : description + "; " + hint;
}

// Does everything that must come before the first fetch and returns the player's name. The order
// matters: the directory is made first, core dumps are off before the cookie is read, and both
// prompts are answered before the progress step, so the display does not run into them. A null
// progress just leaves out the step.
std::string log_in(velmora::API& api, const std::optional<std::string>& player_name,
                   Progress* progress) {
  ensure_output_directory();
  // The session cookie stays in memory from here on; no core file may hold it.
  disable_core_dumps();
  const std::string cookie = obtain_session_cookie();
  std::string player = obtain_player(player_name);
  if (progress != nullptr) progress->step("Logging in");
  log_in_with_cookie(api, cookie);
  return player;
}

// Fetches the sets that the flags choose. No flag at all means statistics and match history;
// all_stats overrides the single flags; otherwise just the flagged sets are fetched. The first two
// ways hold all answers in memory until every fetch has succeeded, while single flags save one by
// one.
void get_and_save_data(velmora::API& api, const std::optional<std::string>& player_name,
                       bool all_stats, bool season_loot, bool identities, bool maps, bool info,
                       bool friendFeed, bool eventFeed, bool cod_points, bool connected_accounts,
                       bool settings) {
  Progress progress;
  const std::string player = log_in(api, player_name, &progress);

  // The order of this table is the order in which singly flagged sets are fetched and saved.
  const std::vector<std::pair<bool, const DataSet*>> flagged = {
      {season_loot, &kSeasonLoot},
      {identities, &kIdentities},
      {maps, &kMaps},
      {info, &kInfo},
      {friendFeed, &kFriendFeed},
      {eventFeed, &kEventFeed},
      {cod_points, &kCodPoints},
      {connected_accounts, &kConnectedAccounts},
      {settings, &kSettings},
  };
  bool any_flag = all_stats;
  for (const auto& [set, data_set] : flagged) any_flag = any_flag || set;

  FetchRun run(api, player, progress);
  if (!any_flag) {
    run.fetch_all_then_save({&kStats, &kMatches}, {&kStats, &kMatches});
  } else if (all_stats && std::filesystem::exists(USER_INFO_FILE)) {
    // The two lists hold the same sets but differ in order: identities are fetched before the map
    // list and saved after it. A set added to one list belongs in the other too, since a fetched
    // set that is not in the save list is silently dropped.
    run.fetch_all_then_save(
        {&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps, &kInfo, &kFriendFeed, &kEventFeed,
         &kCodPoints, &kConnectedAccounts, &kSettings},
        {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities, &kInfo, &kFriendFeed, &kEventFeed,
         &kCodPoints, &kConnectedAccounts, &kSettings});
  } else if (all_stats) {
    progress.clear();
    report_missing_user_info();
    // Identities stay in this shorter list, so they are fetched even without the user info file.
    run.fetch_all_then_save({&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps},
                            {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities});
  } else {
    for (const auto& [set, data_set] : flagged) {
      if (set) run.fetch_and_save(*data_set);
    }
  }
  progress.clear();
  // Thrown only after all the saving is done: if two of five answers are error records, the other
  // three are on disk and the exception carries 2.
  if (run.error_count() > 0) {
    throw FetchErrors(run.error_count());
  }
}

}  // namespace velmora::tool
