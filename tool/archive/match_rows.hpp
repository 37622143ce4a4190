// File: one match of the API's history as a row of the archive, and back.
//
// The archive keeps columns for what the report reads (ArchivedMatch) beside
// the whole match as JSON text. This is where a match of the API's answer
// becomes such a row (or is found unfit for one) and where the columns are
// named, so the schema, the merge and the reads agree on them.
#pragma once

#include <array>
#include <boost/json/value.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/archive/sqlite.hpp"

namespace velmora::tool {
namespace postgres {
class Query;
}

/** One of the player's numbers of a match: its column, its key in "playerStats", its member. */
struct NumberColumn {
  const char* column;
  const char* key;
  std::optional<double> ArchivedMatch::*member;
};

inline constexpr std::array<NumberColumn, 12> kNumberColumns{{
    {"kills", "kills", &ArchivedMatch::kills},
    {"deaths", "deaths", &ArchivedMatch::deaths},
    {"api_kd_ratio", "kdRatio", &ArchivedMatch::api_kd_ratio},
    {"score", "score", &ArchivedMatch::score},
    {"score_per_minute", "scorePerMinute", &ArchivedMatch::score_per_minute},
    {"accuracy", "accuracy", &ArchivedMatch::accuracy},
    {"damage_done", "damageDone", &ArchivedMatch::damage_done},
    {"damage_taken", "damageTaken", &ArchivedMatch::damage_taken},
    {"headshots", "headshots", &ArchivedMatch::headshots},
    {"assists", "assists", &ArchivedMatch::assists},
    {"time_played", "timePlayed", &ArchivedMatch::time_played},
    {"placement", "teamPlacement", &ArchivedMatch::placement},
}};

/**
 * The row of a match of the API's answer under `player`, or nothing when it
 * cannot be archived: no "matchID" (text or number), a start that is no number
 * (the clean commands render times as text) or no match time (is_match_time),
 * a numeric end that is no match time. A missing or textual end counts as the
 * start.
 */
std::optional<ArchivedMatch> match_row(std::string_view player, const boost::json::value& match,
                                       const HistoryKind& kind = {});

/**
 * The account a match belongs to: its "player"."uno" (text or whole number),
 * or nothing.
 */
std::optional<std::string> match_account(const boost::json::value& match);

/** The player's name in a match: its "player"."username", or nothing. */
std::optional<std::string> match_username(const boost::json::value& match);

/** The "weapons" column's text of a row's weapons: a JSON array of their names. */
std::string weapons_text(const std::vector<std::string>& weapons);
/** The weapons of a "weapons" column's text; none for anything but a JSON array. */
std::vector<std::string> weapons_of_text(std::string_view text);

/** The columns match_row fills (all but match_json), in the order insert and select use. */
std::string match_columns();
/** match_columns() as the matches table of version 3 has them: without team_count. */
std::string version_three_match_columns();

/** INSERT of a row (parameters as bind_match_row binds them); a known match is left alone. */
std::string insert_match_sql();
/** UPDATE of the row of a known match with bind_match_row's parameters. */
std::string update_match_sql();
/** Binds `row` and the match's JSON text `json` as parameters 1 to 24. */
void bind_match_row(sqlite::Query& query, const ArchivedMatch& row, std::string_view json);
void bind_match_row(postgres::Query& query, const ArchivedMatch& row, std::string_view json);
/** The ArchivedMatch of a row selected with match_columns(). */
ArchivedMatch read_match_row(const sqlite::Query& query);
ArchivedMatch read_match_row(const postgres::Query& query);

}  // namespace velmora::tool
