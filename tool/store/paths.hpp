// File: the fixed file and directory names of the tool, relative to the
// working directory. Every unit takes its names from here.
#pragma once

namespace velmora::tool {

/** File that keeps the session cookie between runs. */
inline constexpr const char* COOKIE_FILE = "cookie.txt";
/** Output directory of every data file. */
inline constexpr const char* DIR_NAME = "stats";
/** Subdirectory of DIR_NAME that holds one file per match. */
inline constexpr const char* MATCH_DIR_NAME = "matches";
/** The user's own identities, read by the account operations. */
inline constexpr const char* USER_INFO_FILE = "userInfo.json";

// Data files in DIR_NAME.

/** The player's statistics. */
inline constexpr const char* kStatsFile = "stats.json";
/** The match history. */
inline constexpr const char* kMatchInfoFile = "match_info.json";
/** The two feeds. */
inline constexpr const char* kFriendFeedFile = "friendFeed.json";
inline constexpr const char* kEventFeedFile = "eventFeed.json";
/** The other data sets a fetch saves, one file each. */
inline constexpr const char* kSeasonLootFile = "season_loot.json";
inline constexpr const char* kIdentitiesFile = "identities.json";
inline constexpr const char* kMapListFile = "map_list.json";
inline constexpr const char* kInfoFile = "info.json";
inline constexpr const char* kCodPointsFile = "cp.json";
inline constexpr const char* kConnectedAccountsFile = "connectedAccounts.json";
inline constexpr const char* kSettingsFile = "settings.json";
/** The match archive, an SQLite database. */
inline constexpr const char* kArchiveFile = "history.sqlite";
/** What --report writes. */
inline constexpr const char* kReportFile = "report.html";
inline constexpr const char* kMatchesCsvFile = "matches.csv";
/** The lock file that keeps two runs from writing in DIR_NAME at once. */
inline constexpr const char* kLockFile = ".lock";

}  // namespace velmora::tool
