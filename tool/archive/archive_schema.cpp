#include "tool/archive/archive_schema.hpp"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "tool/archive/lobby_rows.hpp"
#include "tool/archive/match_loadouts.hpp"
#include "tool/archive/match_rows.hpp"

namespace velmora::tool {
namespace {

// The players' numbers of a match in the second layout, in its order; the
// first layout had the first four.
constexpr std::array<const char*, 11> kVersionTwoNumbers{
    "kills",       "deaths",       "kd_ratio",  "score",   "score_per_minute", "accuracy",
    "damage_done", "damage_taken", "headshots", "assists", "time_played"};
constexpr std::size_t kVersionOneNumbers = 4;

// The names of the columns of a table's list (kNumberColumns, kSnapshotColumns).
template <typename Column, std::size_t N>
constexpr std::array<const char*, N> column_names(const std::array<Column, N>& list) {
  std::array<const char*, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = list[i].column;
  return names;
}

std::string columns(const auto& names, std::string_view type, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += ", ";
    text += names[i];
    if (!type.empty()) text += " " + std::string(type);
  }
  return text;
}

// Numbers are NUMERIC so that whole numbers stay integers for people who
// query the file; a renamed player key carries its rows along. Up to version
// 3 a match was keyed by player and match id; `key` names the columns.
std::string matches_table_sql(const auto& number_names, std::string_view more_columns = "",
                              std::string_view table = "matches",
                              std::string_view key = "player, match_id") {
  return "CREATE TABLE " + std::string(table) +
         " ("
         " player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE,"
         " match_id TEXT NOT NULL, start_seconds INTEGER NOT NULL, end_seconds INTEGER NOT NULL,"
         " mode TEXT, map TEXT, result TEXT" +
         columns(number_names, "NUMERIC", number_names.size()) + std::string(more_columns) +
         ", match_json TEXT NOT NULL, PRIMARY KEY (" + std::string(key) + "));";
}

constexpr const char* kEndIndex = "CREATE INDEX matches_by_end ON matches (player, end_seconds);";

std::string version_two_sql() {
  return "CREATE TABLE players (player TEXT PRIMARY KEY NOT NULL);" +
         matches_table_sql(kVersionTwoNumbers) + kEndIndex;
}

// The history a row is of: the API's title and mode type ("mw" and "wz" for
// Warzone); every match and snapshot of earlier versions is Modern Warfare
// multiplayer.
constexpr const char* kHistoryColumns =
    ", title TEXT NOT NULL DEFAULT 'mw', mode_type TEXT NOT NULL DEFAULT 'mp'";

// The lifetime snapshots, keyed as up to version 3 by player and time
// (`titled` false), or by player, history and time.
std::string snapshots_table_sql(std::string_view table, bool titled) {
  return "CREATE TABLE " + std::string(table) +
         " ("
         " player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE ON DELETE CASCADE,"
         " taken_at INTEGER NOT NULL, username TEXT" +
         columns(column_names(kSnapshotColumns), "NUMERIC", kSnapshotColumns.size()) +
         (titled ? kHistoryColumns : "") + ", lifetime_json TEXT NOT NULL, PRIMARY KEY (" +
         (titled ? "player, title, mode_type, taken_at" : "player, taken_at") + "));";
}

// What version 3 adds to the tables of version 2; `titled` as for
// snapshots_table_sql.
std::string version_three_tables_sql(bool titled) {
  return "CREATE TABLE aliases (alias TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,"
         " player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE ON DELETE CASCADE);" +
         snapshots_table_sql("snapshots", titled) +
         "CREATE TABLE gaps ("
         " player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE ON DELETE CASCADE,"
         " title TEXT NOT NULL, mode_type TEXT NOT NULL, after_ms INTEGER NOT NULL,"
         " before_ms INTEGER NOT NULL, PRIMARY KEY (player, title, mode_type, after_ms));";
}

// The primary weapons of the player's loadouts, a JSON array of names, read
// from the match when it is merged so that readers need not parse it.
constexpr const char* kWeaponsColumn = ", weapons TEXT";
// Warzone: the number of teams of the match ("teamCount").
constexpr const char* kTeamCountColumn = ", team_count NUMERIC";
constexpr const char* kHistoryIndex =
    "CREATE INDEX matches_by_history ON matches (player, title, mode_type, end_seconds);";

constexpr const char* kAccountIndex =
    "CREATE UNIQUE INDEX players_by_account ON players (account_id)"
    " WHERE account_id IS NOT NULL;";

// Version 1 to 2: the parent table of players, the other seven numbers (taken
// from the archived JSON) and the index by end. SQLite cannot add a foreign
// key to a table, so the table is made anew.
std::string migration_to_version_two_sql() {
  std::string numbers;
  for (std::size_t i = kVersionOneNumbers; i < kVersionTwoNumbers.size(); ++i) {
    const std::string path = std::string("'$.playerStats.") + kNumberColumns[i].key + "'";
    numbers += ", CASE WHEN json_type(match_json, " + path +
               ") IN ('integer', 'real') THEN json_extract(match_json, " + path + ") END";
  }
  return "ALTER TABLE matches RENAME TO matches_v1;" + version_two_sql() +
         "INSERT INTO players (player) SELECT DISTINCT player FROM matches_v1;"
         "INSERT INTO matches (player, match_id, start_seconds, end_seconds, mode, map, result" +
         columns(kVersionTwoNumbers, "", kVersionTwoNumbers.size()) +
         ", match_json) SELECT player, match_id, start_seconds, end_seconds, mode, map, result" +
         columns(kVersionTwoNumbers, "", kVersionOneNumbers) + numbers +
         ", match_json FROM matches_v1;"
         "DROP TABLE matches_v1;";
}

// Each player key's account: the "player"."uno" most of its matches carry.
std::map<std::string, std::string> accounts_of_players(const sqlite::Connection& connection) {
  const sqlite::StatementHandle statement = connection.prepare(
      "SELECT player, account, count(*) AS n FROM (SELECT player,"
      " CAST(json_extract(match_json, '$.player.uno') AS TEXT) AS account FROM matches"
      " WHERE json_valid(match_json)) WHERE account IS NOT NULL AND account <> ''"
      " GROUP BY player, account ORDER BY player, n DESC, account");
  sqlite::Query query(connection, statement);
  std::map<std::string, std::string> accounts;
  while (query.step()) accounts.emplace(query.text(0), query.text(1));
  return accounts;
}

// Moves every row of player key `from` to `into` (a match both have keeps
// the row of `into`) and drops `from`.
void join_player(const sqlite::Connection& connection, const std::string& from,
                 const std::string& into) {
  const std::string columns_after_player =
      version_three_match_columns().substr(std::string("player").size());
  const auto run = [&](const std::string& sql, bool with_into) {
    const sqlite::StatementHandle statement = connection.prepare(sql);
    sqlite::Query query(connection, statement);
    query.bind(1, from);
    if (with_into) query.bind(2, into);
    query.step();
  };
  run("INSERT INTO matches (player" + columns_after_player + ", match_json) SELECT ?2" +
          columns_after_player +
          ", match_json FROM matches WHERE player = ?1 ON CONFLICT DO NOTHING",
      true);
  run("DELETE FROM matches WHERE player = ?1", false);
  run("UPDATE OR IGNORE aliases SET player = ?2 WHERE player = ?1", true);
  run("DELETE FROM players WHERE player = ?1", false);
}

// The key that stays when several keys are one account: the one that names
// the player best, then the first in byte order.
std::string kept_key(const std::vector<std::string>& keys) {
  std::string kept = keys.front();
  for (const std::string& key : keys) {
    if (names_player_better(key, kept)) kept = key;
  }
  return kept;
}

// The weapons column of every row, from the archived JSON.
void fill_weapons(const sqlite::Connection& connection) {
  // Read first, written after: a table is not changed while it is read.
  std::vector<std::pair<std::int64_t, std::string>> weapons_of_rows;
  {
    const sqlite::StatementHandle rows =
        connection.prepare("SELECT rowid, match_json FROM matches");
    sqlite::Query query(connection, rows);
    while (query.step()) {
      weapons_of_rows.emplace_back(query.integer(0),
                                   weapons_text(match_weapons_of_json(query.text(1))));
    }
  }
  const sqlite::StatementHandle update =
      connection.prepare("UPDATE matches SET weapons = ?2 WHERE rowid = ?1");
  for (const auto& [row, weapons] : weapons_of_rows) {
    sqlite::Query(connection, update).bind(1, row).bind(2, weapons).step();
  }
}

void migrate_to_version_three(const sqlite::Connection& connection) {
  connection.execute(
      "ALTER TABLE matches RENAME COLUMN kd_ratio TO api_kd_ratio;"
      "ALTER TABLE players ADD COLUMN account_id TEXT;"
      "ALTER TABLE players ADD COLUMN request_name TEXT;"
      "ALTER TABLE matches ADD COLUMN placement NUMERIC;"
      "ALTER TABLE matches ADD COLUMN weapons TEXT;"
      "ALTER TABLE matches ADD COLUMN title TEXT NOT NULL DEFAULT 'mw';"
      "ALTER TABLE matches ADD COLUMN mode_type TEXT NOT NULL DEFAULT 'mp';" +
      std::string(kHistoryIndex) + version_three_tables_sql(false) +
      "INSERT INTO aliases (alias, player) SELECT player, player FROM players"
      " ORDER BY player ON CONFLICT DO NOTHING;");
  fill_weapons(connection);
  std::map<std::string, std::vector<std::string>> keys_of_account;
  for (const auto& [player, account] : accounts_of_players(connection)) {
    keys_of_account[account].push_back(player);
  }
  const sqlite::StatementHandle set_account =
      connection.prepare("UPDATE players SET account_id = ?2 WHERE player = ?1");
  for (const auto& [account, keys] : keys_of_account) {
    const std::string kept = kept_key(keys);
    for (const std::string& key : keys) {
      if (key != kept) join_player(connection, key, kept);
    }
    sqlite::Query(connection, set_account).bind(1, kept).bind(2, account).step();
  }
  connection.execute(kAccountIndex);
}

// The matches table of the current version: a match is one player's in one
// history, so a Warzone match and a multiplayer one of the same id are two.
std::string current_matches_table_sql(std::string_view table) {
  return matches_table_sql(column_names(kNumberColumns),
                           std::string(kWeaponsColumn) + kHistoryColumns + kTeamCountColumn, table,
                           "player, title, mode_type, match_id");
}

// Version 3 to 4: matches keyed by player, history and match id, with the
// number of teams taken from the archived JSON; snapshots keyed by player,
// history and time (those of earlier versions are multiplayer ones). SQLite
// cannot change a table's key, so both tables are made anew under another
// name, filled, and take the old names; every row is kept.
std::string migration_to_version_four_sql() {
  const std::string match_columns = version_three_match_columns();
  const std::string snapshot_columns =
      "player, taken_at, username" +
      columns(column_names(kSnapshotColumns), "", kSnapshotColumns.size()) + ", lifetime_json";
  return current_matches_table_sql("matches_v4") + "INSERT INTO matches_v4 (" + match_columns +
         ", team_count, match_json) SELECT " + match_columns +
         ", CASE WHEN json_valid(match_json) THEN CASE WHEN json_type(match_json, '$.teamCount')"
         " IN ('integer', 'real') THEN json_extract(match_json, '$.teamCount') END END,"
         " match_json FROM matches;"
         "DROP TABLE matches; ALTER TABLE matches_v4 RENAME TO matches;" +
         kEndIndex + kHistoryIndex + snapshots_table_sql("snapshots_v4", true) +
         "INSERT INTO snapshots_v4 (" + snapshot_columns + ") SELECT " + snapshot_columns +
         " FROM snapshots; DROP TABLE snapshots; ALTER TABLE snapshots_v4 RENAME TO snapshots;";
}

// Version 5: the lobbies of matches, one per title, mode type and match id
// whoever's history holds it, and their players in rows. A lobby the API
// refused or lacks is kept with the reason (`missing`) and no players.
std::string lobby_tables_sql() {
  std::string numbers;
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    numbers += ", " + std::string(number.column) + " NUMERIC";
  }
  return "CREATE TABLE lobbies (title TEXT NOT NULL, mode_type TEXT NOT NULL,"
         " match_id TEXT NOT NULL, fetched_at INTEGER NOT NULL, missing TEXT, answer_json TEXT,"
         " PRIMARY KEY (title, mode_type, match_id));"
         "CREATE TABLE lobby_players (title TEXT NOT NULL, mode_type TEXT NOT NULL,"
         " match_id TEXT NOT NULL, position INTEGER NOT NULL, team TEXT, username TEXT,"
         " account_id TEXT" +
         numbers +
         ", PRIMARY KEY (title, mode_type, match_id, position),"
         " FOREIGN KEY (title, mode_type, match_id) REFERENCES lobbies (title, mode_type, match_id)"
         " ON DELETE CASCADE);"
         "CREATE INDEX lobby_players_by_account ON lobby_players (account_id)"
         " WHERE account_id IS NOT NULL;";
}

}  // namespace

void create_schema(const sqlite::Connection& connection) {
  connection.execute(
      "CREATE TABLE players (player TEXT PRIMARY KEY NOT NULL, account_id TEXT,"
      " request_name TEXT);" +
      std::string(kAccountIndex) + current_matches_table_sql("matches") + kEndIndex +
      kHistoryIndex + version_three_tables_sql(true) + lobby_tables_sql());
}

void migrate_schema(const sqlite::Connection& connection, int version) {
  if (version < 2) connection.execute(migration_to_version_two_sql());
  if (version < 3) migrate_to_version_three(connection);
  if (version < 4) connection.execute(migration_to_version_four_sql());
  if (version < 5) connection.execute(lobby_tables_sql());
}

bool has_tables_of(const sqlite::Connection& connection, int version) {
  const auto count = [&](const std::string& table, const std::string& names) {
    return connection.integer_of("SELECT count(*) FROM pragma_table_info('" + table +
                                 "') WHERE name IN (" + names + ")");
  };
  if (count("matches", "'player', 'match_id', 'start_seconds', 'end_seconds', 'match_json'") != 5) {
    return false;
  }
  if (version >= 2 && count("players", "'player'") != 1) return false;
  if (version >= 3 &&
      (count("players", "'account_id', 'request_name'") != 2 ||
       count("aliases", "'alias', 'player'") != 2 ||
       count("snapshots", "'player', 'taken_at', 'lifetime_json'") != 3 ||
       count("gaps", "'player', 'title', 'mode_type', 'after_ms', 'before_ms'") != 5 ||
       count("matches", "'title', 'mode_type', 'placement', 'weapons'") != 4)) {
    return false;
  }
  if (version >= 4 &&
      (count("matches", "'team_count'") != 1 || count("snapshots", "'title', 'mode_type'") != 2)) {
    return false;
  }
  return true;
}

bool names_player_better(std::string_view candidate, std::string_view current) {
  return candidate.find('#') != std::string_view::npos &&
         current.find('#') == std::string_view::npos;
}

}  // namespace velmora::tool
