// File: writing the match report: stats/report.html and stats/matches.csv.
//
// The one entry the command line calls: it takes the archived matches and the
// players' lifetime snapshots, works out the figures, and writes the page and the CSV
// atomically, like every file of the tool.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/archive/lifetime_snapshot.hpp"
#include "tool/report/match_lobbies.hpp"

namespace velmora::tool {

/** What write_report_files wrote. */
struct ReportSummary {
  std::filesystem::path page;
  std::filesystem::path csv;
  /** The players in the report, as the page orders them (most matches first). */
  std::vector<std::string> players;
  std::size_t matches = 0;
};

/** Each player's lifetime snapshots (oldest first) under the player's archive key. */
using SnapshotsByPlayer = std::map<std::string, std::vector<LifetimeSnapshot>, std::less<>>;

/**
 * Writes `out_dir`/report.html and `out_dir`/matches.csv from `matches` (any
 * number of players, in any order) and each player's own lifetime `snapshots`
 * (a player without any gets a note that says how to fetch them; snapshots of
 * a key without matches are not shown). `made_at` (epoch seconds) is shown in
 * the page. Each player's `lobbies` (read_match_lobbies) add the page's
 * parts of the lobbies; a player without any has none. Each file is replaced
 * atomically, the two together (write_files_atomically); throws
 * std::system_error naming the file when one cannot be written.
 */
ReportSummary write_report_files(const std::vector<ArchivedMatch>& matches,
                                 const SnapshotsByPlayer& snapshots,
                                 const std::filesystem::path& out_dir, std::int64_t made_at,
                                 LobbiesByPlayer lobbies = {});

/**
 * The line the command prints, for example
 * "Report of 2 players and 312 matches written to stats/report.html and stats/matches.csv."
 * (one player is named: "Report of Kestrel#4820175 and 300 matches ...").
 */
std::string report_line(const ReportSummary& summary);

}  // namespace velmora::tool
