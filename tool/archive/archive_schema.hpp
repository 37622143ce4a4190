// File: the tables of the match archive and how older files are brought up to them.
//
// Version 3 keys a player by the account the matches carry ("player"."uno")
// where there is one: players holds a key per player with the account's id
// and the spelling the API last accepted in a request, aliases every spelling
// seen (any letter case finds it), matches one row per player and match,
// snapshots the lifetime statistics of each fetch, and gaps the stretches of
// a history between two fetches that paging has not closed yet. Version 4
// keeps a match per player, history (title and mode type) and match id, and
// a snapshot per player, history and time, so that titles never replace each
// other's rows. Version 5 adds the lobbies of matches and their players.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tool/archive/sqlite.hpp"

namespace velmora::tool {

/**
 * The schema version of the tables create_schema makes, kept in PRAGMA
 * user_version; 1 to 4 are earlier layouts that migrate_schema brings forward.
 */
inline constexpr int kArchiveSchemaVersion = 5;

/** A lifetime number a snapshot keeps: its column, its key in data.lifetime.all.properties. */
struct SnapshotColumn {
  const char* column;
  const char* key;
};

/** The snapshots table's number columns, in the table's order. */
inline constexpr std::array<SnapshotColumn, 7> kSnapshotColumns{
    {{"kd_ratio", "kdRatio"},
     {"score_per_minute", "scorePerMinute"},
     {"kills", "kills"},
     {"deaths", "deaths"},
     {"wins", "wins"},
     {"games_played", "gamesPlayed"},
     {"time_played", "timePlayedTotal"}}};

/** Makes the current tables in an empty database. */
void create_schema(const sqlite::Connection& connection);

/**
 * Brings a file of schema `version` (1 to 4) to the current one, inside the
 * caller's transaction: version 2 adds the columns of version 2 taken from
 * the archived JSON; version 3 adds accounts, aliases, snapshots and gaps and
 * joins the player keys whose matches carry the same account, each match
 * kept once; version 4 keys matches and snapshots by their history too and
 * adds the number of teams, every row kept; version 5 adds the lobby tables.
 */
void migrate_schema(const sqlite::Connection& connection, int version);

/** Whether the file has the tables `version` (1 to 5) reads. */
bool has_tables_of(const sqlite::Connection& connection, int version);

/**
 * Whether `candidate` names a player better than `current` does: it carries
 * the "#number" of an Activision ID that `current` lacks.
 */
bool names_player_better(std::string_view candidate, std::string_view current);

}  // namespace velmora::tool
