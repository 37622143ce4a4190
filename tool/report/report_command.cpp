#include "tool/report/report_command.hpp"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "tool/archive/match_archive.hpp"
#include "tool/report/report_files.hpp"
#include "tool/store/files.hpp"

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
  const std::optional<boost::json::value> stats = lifetime_statistics(dir / kStatsFile);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const ReportSummary summary = write_report_files(matches, stats ? &*stats : nullptr, dir, now);
  out << report_line(summary) << std::endl;
}

}  // namespace velmora::tool
