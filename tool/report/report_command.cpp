#include "tool/report/report_command.hpp"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "tool/archive/match_archive.hpp"
#include "tool/report/report_files.hpp"
#include "tool/store/files.hpp"
#include "velmora/ascii.hpp"

namespace velmora::tool {
namespace {

std::vector<ArchivedMatch> archived_matches(const std::optional<std::string>& player,
                                            const std::filesystem::path& file) {
  std::vector<ArchivedMatch> matches;
  const auto keep = [&matches](const ArchivedMatch& match) { matches.push_back(match); };
  const bool named = player && !player->empty();
  // Opening would create the file; a report only reads.
  if (!std::filesystem::exists(file)) {
    if (named) throw std::runtime_error("there is no match archive " + file.string() + " yet");
    return matches;
  }
  const MatchArchive archive(file);
  if (!named) {
    archive.for_each_match(keep);
    return matches;
  }
  const std::optional<std::string> key = archive.find_player(*player);
  if (!key) {
    throw std::runtime_error(file.string() + " holds no matches of " + *player +
                             "; fetch or backfill that player first");
  }
  archive.for_each_match(*key, keep);
  return matches;
}

// The players' lifetime snapshots, for now from stats/stats.json alone: one
// snapshot, taken when the file was written, given only to the player whose
// archive key is the statistics' own username (ASCII case ignored). The
// statistics of whoever was fetched last are nobody else's. A file that
// cannot be read gives none, and the page says so.
SnapshotsByPlayer snapshots_from_stats_file(const std::filesystem::path& file,
                                            const std::vector<ArchivedMatch>& matches) {
  SnapshotsByPlayer snapshots;
  if (!std::filesystem::exists(file)) return snapshots;
  boost::json::value stats;
  std::int64_t taken_at = 0;
  try {
    stats = read_json_file(file);
    taken_at = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file))
                       .time_since_epoch())
                   .count();
  } catch (const std::exception& error) {
    std::cerr << "note: the report leaves out the lifetime statistics: " << error.what()
              << std::endl;
    return snapshots;
  }
  const boost::json::object* root = stats.if_object();
  const boost::json::value* data_value = root ? root->if_contains("data") : nullptr;
  const boost::json::object* data = data_value ? data_value->if_object() : root;
  if (data == nullptr) return snapshots;
  const boost::json::value* username = data->if_contains("username");
  const boost::json::value* lifetime = data->if_contains("lifetime");
  if (username == nullptr || !username->is_string() || lifetime == nullptr) return snapshots;
  const std::string_view name = username->get_string();
  for (const ArchivedMatch& match : matches) {
    if (!ascii_equal_ignore_case(match.player, name)) continue;
    snapshots[match.player] = {LifetimeSnapshot{taken_at, std::string(name), *lifetime}};
    break;
  }
  return snapshots;
}

}  // namespace

void write_report(const std::optional<std::string>& player, const std::filesystem::path& dir,
                  std::ostream& out) {
  if (!std::filesystem::is_directory(dir)) {
    throw std::runtime_error("there is nothing to report: " + dir.string() +
                             " does not exist; fetch first");
  }
  // The page and the CSV are written beside the archive.
  require_writable(dir);
  const std::vector<ArchivedMatch> matches = archived_matches(player, dir / kArchiveFile);
  const SnapshotsByPlayer snapshots = snapshots_from_stats_file(dir / kStatsFile, matches);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const ReportSummary summary = write_report_files(matches, snapshots, dir, now);
  out << report_line(summary) << std::endl;
}

}  // namespace velmora::tool
