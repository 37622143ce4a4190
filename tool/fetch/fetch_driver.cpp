#include "tool/fetch/fetch_driver.hpp"

#include <boost/json/value.hpp>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tool/cli/progress.hpp"
#include "tool/fetch/error_description.hpp"
#include "tool/fetch/login.hpp"
#include "tool/fetch/title_target.hpp"
#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"
#include "tool/store/saved_record.hpp"
#include "velmora/error.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using velmora::platforms;

// One data set: its file, how to fetch it, what progress calls it, and whether
// the player's name is part of its request (a "Not Found" then hints at the name).
// A data set of the chosen title is fetched through `of_title` instead of `fetch`.
struct DataSet {
  const char* file;
  json::value (*fetch)(velmora::API& api, const std::string& player);
  const char* label = "";
  bool names_the_player = false;
  json::value (*of_title)(velmora::GameDataCommons& title, velmora::platforms network,
                          const std::string& player) = nullptr;
};

const DataSet kStats{kStatsFile, nullptr, "statistics", true,
                     [](velmora::GameDataCommons& title, platforms network,
                        const std::string& player) { return title.fullData(network, player); }};
const DataSet kMatches{
    kMatchInfoFile, nullptr, "match history", true,
    [](velmora::GameDataCommons& title, platforms network, const std::string& player) {
      return title.combatHistory(network, player);
    }};
const DataSet kSeasonLoot{
    "season_loot.json", nullptr, "season loot", true,
    [](velmora::GameDataCommons& title, platforms network, const std::string& player) {
      return title.seasonLoot(network, player);
    }};
const DataSet kIdentities{
    "identities.json",
    [](velmora::API& api, const std::string&) { return api.Me.loggedInIdentities(); }, "identities",
    false};
const DataSet kMaps{"map_list.json", nullptr, "map list", false,
                    [](velmora::GameDataCommons& title, platforms network, const std::string&) {
                      return title.mapList(network);
                    }};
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

// One run of the driver: the chosen data sets, fetched for the chosen title
// and network and saved into its directory with progress shown, and the data
// sets that came back as errors counted.
class FetchRun {
 public:
  FetchRun(velmora::API& api, std::string player, const TitleChoice& choice, Progress& progress,
           const FetchedHistoryHandler& on_history)
      : api_(api),
        player_(std::move(player)),
        choice_(choice),
        directory_(fetch_directory(choice)),
        progress_(progress),
        on_history_(on_history) {}

  // Fetches every set in `fetch_order` before saving any, so a failed fetch
  // leaves no file.
  void fetch_all_then_save(const std::vector<const DataSet*>& fetch_order,
                           const std::vector<const DataSet*>& save_order) {
    std::map<const DataSet*, json::value> fetched;
    for (const DataSet* data_set : fetch_order) {
      if (std::optional<json::value> answer = fetch(*data_set)) {
        fetched[data_set] = std::move(*answer);
      }
    }
    for (const DataSet* data_set : save_order) {
      if (fetched.contains(data_set)) save(*data_set, fetched.at(data_set));
    }
    // After the saves: whatever the handler does, the files are what was promised.
    if (on_history_ && fetched.contains(&kStats) && fetched.contains(&kMatches)) {
      progress_.clear();
      on_history_(FetchedHistory{player_, fetched.at(&kStats), fetched.at(&kMatches), progress_});
    }
  }

  void fetch_and_save(const DataSet& data_set) {
    if (std::optional<json::value> answer = fetch(data_set)) save(data_set, *answer);
  }

  int error_count() const { return error_count_; }

 private:
  // The answer, or nothing when the title does not offer the data set (the
  // library refuses it before sending anything); one note line says so.
  std::optional<json::value> fetch(const DataSet& data_set) {
    progress_.step(std::string("Fetching ") + data_set.label);
    try {
      if (data_set.of_title == nullptr) return data_set.fetch(api_, player_);
      return data_set.of_title(title_object(api_, choice_.title), choice_.network, player_);
    } catch (const velmora::InvalidEndpoint&) {
      progress_.clear();
      std::cerr << title_display_name(choice_.title) << " offers no " << data_set.label << "; "
                << (directory_ / data_set.file).string() << " is skipped\n";
      return std::nullopt;
    }
  }

  // Saves the answer, except an error record over a file that holds a success
  // record; an error record gets its line on standard error either way.
  void save(const DataSet& data_set, const json::value& answer) {
    const std::filesystem::path path = directory_ / data_set.file;
    if (!is_error_record(answer)) {
      progress_.step("Saving " + path.string());
      save_to_file(answer, data_set.file, directory_.native());
      progress_.clear();
      std::error_code unknown_size;
      const std::uintmax_t size = std::filesystem::file_size(path, unknown_size);
      progress_.line("Saved " + path.string() +
                     (unknown_size ? "" : " (" + std::to_string(size) + " bytes)"));
      return;
    }
    ++error_count_;
    std::string outcome;
    if (file_holds_success_record(path)) {
      outcome = "the earlier " + path.string() + " with data was kept";
    } else {
      save_to_file(answer, data_set.file, directory_.native());
      outcome = "saved as an error record";
    }
    progress_.clear();
    std::cerr << path.string() << ": " << describe_error_record(answer, data_set.names_the_player)
              << "; " << outcome << '\n';
  }

  velmora::API& api_;
  const std::string player_;
  const TitleChoice choice_;
  const std::filesystem::path directory_;
  Progress& progress_;
  const FetchedHistoryHandler& on_history_;
  int error_count_ = 0;
};

// The account data sets need userInfo.json; -a without it says so and goes on.
void report_missing_user_info() {
  std::cerr << "no " << std::filesystem::absolute(USER_INFO_FILE).string()
            << ": the account data sets are skipped (README, section \"Writing userInfo.json\", "
               "shows how to write it)\n";
}

}  // namespace

std::string error_answers_text(int count) {
  return count == 1 ? "1 data set came back as an error (see above)"
                    : std::to_string(count) + " data sets came back as errors (see above)";
}

FetchOutcome get_and_save_data(velmora::API& api, const std::optional<std::string>& player_name,
                               const FetchSelection& selection,
                               const FetchedHistoryHandler& on_history) {
  Progress progress;
  const std::string player = log_in(api, player_name, &progress);
  const std::filesystem::path directory = fetch_directory(selection.title_choice);
  if (directory != DIR_NAME) make_directories(directory);

  const std::vector<std::pair<bool, const DataSet*>> flagged = {
      {selection.season_loot, &kSeasonLoot},
      {selection.identities, &kIdentities},
      {selection.maps, &kMaps},
      {selection.info, &kInfo},
      {selection.friendFeed, &kFriendFeed},
      {selection.eventFeed, &kEventFeed},
      {selection.cod_points, &kCodPoints},
      {selection.connected_accounts, &kConnectedAccounts},
      {selection.settings, &kSettings},
  };
  bool any_flag = selection.all_stats;
  for (const auto& [set, data_set] : flagged) any_flag = any_flag || set;

  FetchRun run(api, player, selection.title_choice, progress, on_history);
  if (!any_flag) {
    run.fetch_all_then_save({&kStats, &kMatches}, {&kStats, &kMatches});
  } else if (selection.all_stats && std::filesystem::exists(USER_INFO_FILE)) {
    run.fetch_all_then_save(
        {&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps, &kInfo, &kFriendFeed, &kEventFeed,
         &kCodPoints, &kConnectedAccounts, &kSettings},
        {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities, &kInfo, &kFriendFeed, &kEventFeed,
         &kCodPoints, &kConnectedAccounts, &kSettings});
  } else if (selection.all_stats) {
    progress.clear();
    report_missing_user_info();
    run.fetch_all_then_save({&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps},
                            {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities});
  } else {
    for (const auto& [set, data_set] : flagged) {
      if (set) run.fetch_and_save(*data_set);
    }
  }
  progress.clear();
  return FetchOutcome{run.error_count()};
}

}  // namespace velmora::tool
