/*
 * Ties each data set to a table row with its option texts, file, label, flags and the function
 * that fetches it. The fetch functions share one signature so that a row can point to any of them;
 * each uses either the title or the account side of the API and leaves the other parameter
 * unnamed. row_of() uses the enumerator's value as the index, so the rows must stand in the order
 * of the enumerators.
 */
#include "tool/cli/data_sets.hpp"

#include "tool/store/paths.hpp"

namespace velmora::tool {
namespace {

using boost::asio::awaitable;
namespace json = boost::json;

// Not a coroutine itself: it passes on the awaitable from the title's call, and the caller awaits
// it. The other fetch functions work the same way.
awaitable<json::value> statistics(velmora::API&, velmora::GameDataCommons& title,
                                  const FetchTarget& target) {
  return title.fullDataAsync(target.choice.network, target.player);
}

awaitable<json::value> match_history(velmora::API&, velmora::GameDataCommons& title,
                                     const FetchTarget& target) {
  return title.combatHistoryAsync(target.choice.network, target.player);
}

// A title may refuse this request, as it may the map list, so the last flag of both rows is set.
awaitable<json::value> season_loot(velmora::API&, velmora::GameDataCommons& title,
                                   const FetchTarget& target) {
  return title.seasonLootAsync(target.choice.network, target.player);
}

// Asks about the logged-in account, so the network and player in the target play no part.
awaitable<json::value> identities(velmora::API& api, velmora::GameDataCommons&,
                                  const FetchTarget&) {
  return api.Me.loggedInIdentitiesAsync();
}

// Depends on title and network but not on the player, hence the false in the row's player column.
awaitable<json::value> map_list(velmora::API&, velmora::GameDataCommons& title,
                                const FetchTarget& target) {
  return title.mapListAsync(target.choice.network);
}

awaitable<json::value> friend_feed(velmora::API& api, velmora::GameDataCommons&,
                                   const FetchTarget&) {
  return api.Me.friendFeedAsync();
}

// Unlike the friend feed, its row does not claim to read userInfo.json, yet it too is left out of
// -a without that file.
awaitable<json::value> event_feed(velmora::API& api, velmora::GameDataCommons&,
                                  const FetchTarget&) {
  return api.Me.eventFeedAsync();
}

awaitable<json::value> cod_points(velmora::API& api, velmora::GameDataCommons&,
                                  const FetchTarget&) {
  return api.Me.codPointsAsync();
}

awaitable<json::value> connected_accounts(velmora::API& api, velmora::GameDataCommons&,
                                          const FetchTarget&) {
  return api.Me.connectedAccountsAsync();
}

awaitable<json::value> settings(velmora::API& api, velmora::GameDataCommons&, const FetchTarget&) {
  return api.Me.settingsAsync();
}

}  // namespace

// Columns: set, option, long option, help, file, label, save place, call,
// names the player, reads userInfo.json, left out of -a without the file,
// a title may refuse it.
constinit const std::array<DataSetRow, kDataSetCount> kDataSets{{
    {DataSet::kStats, "", "", "", kStatsFile, "statistics", 0, statistics, true},
    {DataSet::kMatchHistory, "", "", "", kMatchInfoFile, "match history", 1, match_history, true},
    {DataSet::kSeasonLoot, "-sl", "--season_loot", "Fetch only the season loot data",
     kSeasonLootFile, "season loot", 2, season_loot, true, false, false, true},
    {DataSet::kIdentities, "-id", "--identities", "Fetch only the logged-in identities data",
     kIdentitiesFile, "identities", 4, identities},
    {DataSet::kMaps, "-m", "--maps", "Fetch only the map list data", kMapListFile, "map list", 3,
     map_list, false, false, false, true},
    {DataSet::kInfo, "-i", "--info", "Fetch only general information", kInfoFile, "account summary",
     5, nullptr, false, true, true},
    {DataSet::kFriendFeed, "-f", "--friendFeed", "Fetch only your friend feed", kFriendFeedFile,
     "friend feed", 6, friend_feed, false, true, true},
    {DataSet::kEventFeed, "-e", "--eventFeed", "Fetch only your event feed", kEventFeedFile,
     "event feed", 7, event_feed, false, false, true},
    {DataSet::kCodPoints, "-cp", "--cod_points", "Fetch only your COD Point balance",
     kCodPointsFile, "COD Point balance", 8, cod_points, false, true, true},
    {DataSet::kConnectedAccounts, "-ca", "--connected_accounts",
     "Fetch only your connected accounts", kConnectedAccountsFile, "connected accounts", 9,
     connected_accounts, false, true, true},
    {DataSet::kSettings, "-s", "--settings", "Fetch only your account settings", kSettingsFile,
     "account settings", 10, settings, false, true, true},
}};

// The index is not checked, so a new enumerator needs its row at the same position. The save place
// is a separate order: kMaps is the fifth row but has save place 3. The row of kInfo has a null
// call, which users of the row must test before calling. The table is constant-initialised, so
// lookups also work while other static objects are being set up.
const DataSetRow& row_of(DataSet data_set) { return kDataSets[static_cast<std::size_t>(data_set)]; }

}  // namespace velmora::tool
