// File: the CSV export of every archived match (stats/matches.csv).
//
// For spreadsheets and scripts: RFC 4180 (comma separated, CRLF line ends,
// fields quoted when they hold a comma, quote or line break), UTF-8, a header
// row, one row per match. Modes and maps under their display names; a number
// the archive lacks is an empty field. A text that a spreadsheet would take
// for a formula (a name such as =HYPERLINK(...)) is written with a leading '.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tool/archive/archived_match.hpp"

namespace velmora::tool {

/**
 * The header row: player, match_id, start_utc (ISO 8601), duration_seconds,
 * mode, map, result, kills, deaths, kd (kills over deaths, kd_of), api_kd_ratio
 * (the API's own value, which the report does not use), score,
 * score_per_minute, accuracy (a fraction, 0 to 1), damage_done, damage_taken,
 * headshots, assists, title (title_word), placement (Warzone's place of the
 * team, placement_of; empty when unknown).
 */
std::span<const std::string_view> match_csv_columns();

/**
 * The CSV text of `matches`, one row each, by player, then start, then match
 * id. Duration is end minus start, empty when the end is unknown; kd as the
 * report computes it (match_kd), to four decimals. The text columns
 * (player, match_id, start_utc, mode, map, result, title) go through
 * spreadsheet_text.
 */
std::string matches_csv(std::span<const ArchivedMatch> matches);

/**
 * The history of `match` as the command line's --title names it: the title
 * for multiplayer ("mw", "mw2", "cw", "vg"), the mode type for Warzone ("wz",
 * "wz2"), and "title/mode_type" for any other pair.
 */
std::string title_word(const ArchivedMatch& match);

/**
 * `text` for a text column: with a ' before it when it begins with =, +, -,
 * @, a tab or a carriage return, which spreadsheets read as the start of a
 * formula; as it is otherwise. Number columns are written without it.
 */
std::string spreadsheet_text(std::string_view text);

/** One CSV field: `text` as it is, or quoted with quotes doubled when it needs it. */
std::string csv_field(std::string_view text);

}  // namespace velmora::tool
