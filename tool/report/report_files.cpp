/*
 * Groups the archived matches into one report per player, adds each player's own snapshots and
 * lobbies by archive key, and writes the page and the CSV together. The returned summary is what
 * report_line turns into the printed sentence.
 */
#include "tool/report/report_files.hpp"

#include "tool/cli/terminal_text.hpp"
#include "tool/report/lifetime_figures.hpp"
#include "tool/report/match_csv.hpp"
#include "tool/report/match_figures.hpp"
#include "tool/report/page.hpp"
#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"

namespace velmora::tool {

ReportSummary write_report_files(const std::vector<ArchivedMatch>& matches,
                                 const SnapshotsByPlayer& snapshots,
                                 const std::filesystem::path& out_dir, std::int64_t made_at,
                                 LobbiesByPlayer lobbies) {
  std::vector<PlayerReport> players;
  for (PlayerReport& player : reports_by_player(matches)) {
    const auto own = snapshots.find(player.figures.player);
    // The snapshots are copied because the caller keeps its map; the lobbies below can be moved
    // out because that map was passed by value.
    if (own != snapshots.end()) player.snapshots = own->second;
    const auto own_lobbies = lobbies.find(player.figures.player);
    if (own_lobbies != lobbies.end()) player.lobbies = std::move(own_lobbies->second);
    players.push_back(std::move(player));
  }

  ReportSummary summary{out_dir / kReportFile, out_dir / kMatchesCsvFile, {}, matches.size()};
  for (const PlayerReport& player : players) summary.players.push_back(player.figures.player);
  // Both in one go: the two files reach the disk in one commit of the file system.
  write_files_atomically(
      {{summary.page, report_page(players, made_at)}, {summary.csv, matches_csv(matches)}});
  return summary;
}

std::string report_line(const ReportSummary& summary) {
  // Only a single player is named, with control bytes escaped for the terminal; none at all reads
  // "0 players".
  const std::string who = summary.players.size() == 1
                              ? terminal_text(summary.players.front())
                              : std::to_string(summary.players.size()) + " players";
  return "Report of " + who + " and " + std::to_string(summary.matches) +
         (summary.matches == 1 ? " match" : " matches") + " written to " + summary.page.string() +
         " and " + summary.csv.string() + ".";
}

}  // namespace velmora::tool
