// File: made-up archived matches for the report's tests, benchmark and screenshot.
//
// Deterministic (the same arguments give the same matches on every machine):
// evening sessions of a few matches, a handful of modes and maps, results and
// numbers that vary and slowly improve, so every chart has something to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/archive/lifetime_snapshot.hpp"

namespace velmora::testing {

/**
 * The start of the last match of the made-up archives of the report's tests,
 * benchmark and screenshot: a fixed moment, so that pages made from them do
 * not change by themselves. 2026-12-03 21:40 UTC.
 */
inline constexpr std::int64_t kLastStart = 1796334000;

/**
 * `count` matches of `player`, the last one starting at `last_start` (epoch
 * seconds), oldest first; `seed` varies the numbers between players.
 */
std::vector<tool::ArchivedMatch> made_up_matches(const std::string& player, std::size_t count,
                                                 std::int64_t last_start, std::uint32_t seed);

/**
 * The report's test archive: Kestrel#4820175 (300 matches), Rook#7730541 (120),
 * a player whose name, modes and maps hold markup and quotes (30), and
 * Solo#1000001 with a single match; a few matches have no mode, no map or no
 * numbers. The last match starts at `last_start`.
 */
std::vector<tool::ArchivedMatch> report_test_archive(std::int64_t last_start);

/**
 * `count` Warzone matches of `player` as the archive keeps them (title "mw",
 * mode type "wz"), the last one starting at `last_start`, oldest first: battle
 * royale solos to quads and Rebirth, a place among the teams (1 now and then)
 * and the number of teams,
 * kills, deaths, damage done and taken and time played; no result, as Warzone
 * sends none. Match ids begin with "52".
 */
std::vector<tool::ArchivedMatch> made_up_warzone_rows(const std::string& player, std::size_t count,
                                                      std::int64_t last_start, std::uint32_t seed);

/**
 * report_test_archive with Warzone matches added: Kestrel#4820175 (80),
 * Rook#7730541 (40, ten of them the same matches as Kestrel's), Dropper#5550001 with
 * Warzone matches only (12), a few places no team ends at (0, -2, 3.5,
 * NaN) and numbers of teams no match has (infinite, 10^12, -50).
 */
std::vector<tool::ArchivedMatch> report_test_archive_with_warzone(std::int64_t last_start);

/**
 * A lifetime snapshot taken at `taken_at` from a stats.json document (the
 * whole answer or its "data"), as a fetch leaves one in the archive: of the
 * title and mode type the document names ("title", "type"), else of the
 * defaults.
 */
tool::LifetimeSnapshot snapshot_of(const boost::json::value& stats, std::int64_t taken_at);

/** How many times `part` occurs in `text`, overlapping occurrences included. */
std::size_t occurrences(std::string_view text, std::string_view part);

/** The name of the player with markup in report_test_archive. */
inline constexpr const char* kMarkupPlayer = "<script>alert(\"x\")</script> O'Neil & \"Co\"";

}  // namespace velmora::testing
