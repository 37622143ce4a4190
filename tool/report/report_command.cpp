#include "tool/report/report_command.hpp"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "tool/archive/match_archive.hpp"
#include "tool/archive/player_archive.hpp"
#include "tool/report/report_files.hpp"
#include "tool/store/files.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

// The statistics when they can be read; otherwise the page leaves them out.
std::optional<boost::json::value> lifetime_statistics(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return std::nullopt;
  try {
    return read_json_file(file);
  } catch (const std::exception& error) {
    std::cerr << "note: the report leaves out the lifetime statistics: " << error.what()
              << std::endl;
    return std::nullopt;
  }
}

// The first use of the archive takes over the match_info.json of an earlier
// run, as a fetch or backfill would have; nothing else of a report writes.
void take_over_earlier_matches(const std::filesystem::path& dir) {
  const std::optional<EarlierMatchInfo> earlier = earlier_match_info(dir);
  if (!earlier || !earlier->history || success_data(*earlier->history) == nullptr) return;
  const std::optional<boost::json::value> stats = lifetime_statistics(dir / kStatsFile);
  open_archive(archive_path(dir), sighting_of("", stats ? &*stats : nullptr), std::cerr, earlier);
}

std::vector<ArchivedMatch> archived_matches(const std::optional<std::string>& player,
                                            const std::filesystem::path& file) {
  std::vector<ArchivedMatch> matches;
  const auto keep = [&matches](const ArchivedMatch& match) { matches.push_back(match); };
  // Opening would create the file; a report only reads. No archive gives the
  // page that says how to make one, named player or not.
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored)) return matches;
  const MatchArchive archive = MatchArchive::open_for_reading(file);
  if (!player || player->empty()) {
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

}  // namespace

void write_report(const std::optional<std::string>& player, const std::filesystem::path& dir,
                  std::ostream& out) {
  if (!std::filesystem::is_directory(dir)) {
    throw std::runtime_error("there is nothing to report: " + dir.string() +
                             " does not exist; fetch first");
  }
  // The page and the CSV are written beside the archive.
  require_writable(dir);
  take_over_earlier_matches(dir);
  const std::vector<ArchivedMatch> matches = archived_matches(player, archive_path(dir));
  const std::optional<boost::json::value> stats = lifetime_statistics(dir / kStatsFile);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const ReportSummary summary = write_report_files(matches, stats ? &*stats : nullptr, dir, now);
  out << report_line(summary) << std::endl;
}

}  // namespace velmora::tool
