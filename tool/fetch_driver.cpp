#include "tool/fetch_driver.hpp"

#include <boost/json/value.hpp>
#include <filesystem>
#include <map>
#include <vector>

#include "tool/archive_driver.hpp"
#include "tool/console.hpp"
#include "tool/core_dumps.hpp"
#include "tool/files.hpp"
#include "tool/names.hpp"
#include "tool/session_cookie.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using velmora::platforms;

// One data set: its file and how to fetch it.
struct DataSet {
  const char* file;
  json::value (*fetch)(velmora::API& api, const std::string& player);
};

const DataSet kStats{kStatsFile, [](velmora::API& api, const std::string& player) {
                       return api.ModernWarfare.fullData(platforms::Activision, player);
                     }};
const DataSet kMatches{kMatchInfoFile, [](velmora::API& api, const std::string& player) {
                         return api.ModernWarfare.combatHistory(platforms::Activision, player);
                       }};
const DataSet kSeasonLoot{"season_loot.json", [](velmora::API& api, const std::string& player) {
                            return api.ModernWarfare.seasonLoot(platforms::Activision, player);
                          }};
const DataSet kIdentities{"identities.json", [](velmora::API& api, const std::string&) {
                            return api.Me.loggedInIdentities();
                          }};
const DataSet kMaps{"map_list.json", [](velmora::API& api, const std::string&) {
                      return api.ModernWarfare.mapList(platforms::Activision);
                    }};
const DataSet kInfo{"info.json",
                    [](velmora::API& api, const std::string&) { return api.Me.info(); }};
const DataSet kFriendFeed{
    kFriendFeedFile, [](velmora::API& api, const std::string&) { return api.Me.friendFeed(); }};
const DataSet kEventFeed{kEventFeedFile,
                         [](velmora::API& api, const std::string&) { return api.Me.eventFeed(); }};
const DataSet kCodPoints{"cp.json",
                         [](velmora::API& api, const std::string&) { return api.Me.codPoints(); }};
const DataSet kConnectedAccounts{
    "connectedAccounts.json",
    [](velmora::API& api, const std::string&) { return api.Me.connectedAccounts(); }};
const DataSet kSettings{"settings.json",
                        [](velmora::API& api, const std::string&) { return api.Me.settings(); }};

std::string obtain_player(const std::optional<std::string>& player_name) {
  if (player_name && !player_name->empty()) return *player_name;
  return ask(kPlayerPrompt);
}

// Fetches every set in `fetch_order` before saving any, so a failed fetch leaves no file.
void fetch_all_then_save(velmora::API& api, const std::string& player,
                         const std::vector<const DataSet*>& fetch_order,
                         const std::vector<const DataSet*>& save_order) {
  std::map<const DataSet*, json::value> fetched;
  for (const DataSet* data_set : fetch_order) fetched[data_set] = data_set->fetch(api, player);
  // Before the saves, which replace the match_info.json that a new archive takes over.
  if (fetched.contains(&kMatches)) {
    archive_fetched_history(player, fetched.at(&kStats), fetched.at(&kMatches));
  }
  for (const DataSet* data_set : save_order) save_to_file(fetched.at(data_set), data_set->file);
}

void fetch_and_save(velmora::API& api, const std::string& player, const DataSet& data_set) {
  save_to_file(data_set.fetch(api, player), data_set.file);
}

}  // namespace

void ensure_output_directory() {
  std::error_code ignored;
  // A file named like the directory is left alone; the first save then fails.
  if (!std::filesystem::exists(std::filesystem::symlink_status(DIR_NAME, ignored))) {
    std::filesystem::create_directory(DIR_NAME);
  }
}

std::string log_in(velmora::API& api, const std::optional<std::string>& player_name) {
  ensure_output_directory();
  // The session cookie stays in memory from here on; no core file may hold it.
  disable_core_dumps();
  const std::string cookie = obtain_session_cookie();
  std::string player = obtain_player(player_name);
  api.login(cookie);
  return player;
}

void get_and_save_data(velmora::API& api, const std::optional<std::string>& player_name,
                       bool all_stats, bool season_loot, bool identities, bool maps, bool info,
                       bool friendFeed, bool eventFeed, bool cod_points, bool connected_accounts,
                       bool settings) {
  const std::string player = log_in(api, player_name);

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

  if (!any_flag) {
    fetch_all_then_save(api, player, {&kStats, &kMatches}, {&kStats, &kMatches});
  } else if (all_stats && std::filesystem::exists(USER_INFO_FILE)) {
    fetch_all_then_save(api, player,
                        {&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps, &kInfo,
                         &kFriendFeed, &kEventFeed, &kCodPoints, &kConnectedAccounts, &kSettings},
                        {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities, &kInfo,
                         &kFriendFeed, &kEventFeed, &kCodPoints, &kConnectedAccounts, &kSettings});
  } else if (all_stats) {
    fetch_all_then_save(api, player, {&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps},
                        {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities});
  } else {
    for (const auto& [set, data_set] : flagged) {
      if (set) fetch_and_save(api, player, *data_set);
    }
  }
}

}  // namespace velmora::tool
