// File: what the end-to-end tests' fake API is asked and answers.
//
// The targets of the requests of a fetch of the player "Name#1" (Modern
// Warfare multiplayer, Activision ID) logged in with the cookie "COOKIE",
// whose userInfo.json names the Battle.net account "Name#1234567"; the success
// record around an answer's data; that userInfo.json. Every test that sets a
// FakeServer up as the API takes them from here, so a path changes in one place.
#pragma once

#include <string>

#include "tests/support/library_setup.hpp"

namespace velmora::testing {

/** The player the tests fetch, as the targets spell it ("Name#1"). */
inline constexpr const char* kGamer = "Name%231";

/** The statistics target of `gamer` (as the path spells it) in a title's game, platform and type.
 */
std::string stats_path(const std::string& game, const std::string& platform,
                       const std::string& type, const std::string& gamer = kGamer);
/** The match history target (the latest page) of `gamer` in a title's game, platform and type. */
std::string matches_path(const std::string& game, const std::string& platform,
                         const std::string& type, const std::string& gamer = kGamer);
/** The season loot target of `gamer` in a title's game on a platform. */
std::string season_loot_path(const std::string& game, const std::string& platform,
                             const std::string& gamer = kGamer);
/** The map list target of a title's game on a network's own platform ("acti" for Activision). */
std::string map_list_path(const std::string& game, const std::string& platform);
/**
 * The whole-match (lobby) target of match `id` of a title's game and type on
 * a network's own platform ("acti" for Activision).
 */
std::string lobby_path(const std::string& id, const std::string& game = "mw",
                       const std::string& platform = "acti", const std::string& type = "mp");

/** The login's target of the cookie "COOKIE"; the identities are asked there too. */
inline const std::string kLoginPath = login_target("COOKIE");

// The data sets of the player of a default fetch.
inline const std::string kStatsPath = stats_path("mw", "uno", "mp");
inline const std::string kMatchesPath = matches_path("mw", "uno", "mp");
inline const std::string kSeasonLootPath = season_loot_path("mw", "uno");
inline const std::string kMapsPath = map_list_path("mw", "acti");

// The data sets of the logged-in user, named by kUserInfo.
inline const std::string kFriendFeedPath =
    api_target("/userfeed/v1/friendFeed/platform/battle/gamer/Name%231234567/friendFeedEvents/en");
inline const std::string kEventFeedPath = api_target("/userfeed/v1/friendFeed/rendered/en/COOKIE");
inline const std::string kCodPointsPath =
    api_target("/inventory/v1/title/mw/platform/battle/gamer/Name%231234567/currency");
inline const std::string kConnectedAccountsPath =
    api_target("/crm/cod/v2/accounts/platform/battle/gamer/Name%231234567");
inline const std::string kSettingsPath =
    api_target("/preferences/v1/platform/battle/gamer/Name%231234567/list");

/** A userInfo.json of the logged-in user "Me", with the Battle.net account "Name#1234567". */
inline constexpr const char* kUserInfo =
    R"({"userInfo":{"userName":"Me"},"identities":[)"
    R"({"provider":"battle","username":"Name#1234567","accountID":7}]})";

/** The API's success record with `data` (JSON text) as its "data". */
std::string success(const std::string& data);

}  // namespace velmora::testing
