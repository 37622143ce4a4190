#include "tool/report/report_command.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "tool/archive/match_archive.hpp"
#include "tool/archive/player_archive.hpp"
#include "tool/cli/epoch_seconds.hpp"
#include "tool/cli/terminal_text.hpp"
#include "tool/report/match_lobbies.hpp"
#include "tool/report/report_files.hpp"
#include "tool/store/files.hpp"
#include "velmora/internal/ascii.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

// What the page is made of: the matches and each of their players' snapshots and lobbies.
struct ArchiveContents {
  std::vector<ArchivedMatch> matches;
  SnapshotsByPlayer snapshots;
  LobbiesByPlayer lobbies;
};

// The statistics when they can be read; otherwise the page leaves them out.
std::optional<boost::json::value> statistics_file(const std::filesystem::path& file) {
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored)) return std::nullopt;
  try {
    return read_json_file(file);
  } catch (const std::exception& error) {
    std::cerr << "note: the report leaves out the lifetime statistics of " << file.string() << ": "
              << error.what() << std::endl;
    return std::nullopt;
  }
}

// The first use of the archive takes over the match_info.json of an earlier
// run, as a fetch or backfill would have; nothing else of a report writes.
void take_over_earlier_matches(const std::filesystem::path& dir) {
  const std::optional<EarlierMatchInfo> earlier = earlier_match_info(dir);
  if (!earlier || !earlier->history || success_data(*earlier->history) == nullptr) return;
  const std::optional<boost::json::value> stats = statistics_file(dir / kStatsFile);
  open_archive(ArchivePlace{archive_path(dir), std::nullopt},
               sighting_of("", stats ? &*stats : nullptr), std::cerr, earlier);
}

// The text of `data`'s member `key` when it is a text that is not empty, else `otherwise`.
std::string text_or(const boost::json::object& data, std::string_view key,
                    std::string_view otherwise) {
  const boost::json::value* value = data.if_contains(key);
  const boost::json::string* text = value != nullptr ? value->if_string() : nullptr;
  return std::string(text != nullptr && !text->empty() ? std::string_view(*text) : otherwise);
}

// An archive of an earlier version holds no snapshots yet: stats/stats.json
// (as fetched or cleaned, read by answer_data) stands in as one, taken when
// the file was written, for the player whose key is its own username (ASCII
// case ignored) and who has no snapshot of its title and mode type. The file
// names them ("title", "type"); one without is Modern Warfare multiplayer, as
// the statistics of earlier versions were. The statistics of whoever was
// fetched last are nobody else's.
void add_stats_file_snapshot(const std::filesystem::path& file, ArchiveContents& contents) {
  const std::optional<boost::json::value> stats = statistics_file(file);
  if (!stats) return;
  const boost::json::object* data = answer_data(*stats);
  if (data == nullptr) return;
  const boost::json::value* username = data->if_contains("username");
  const boost::json::value* lifetime = data->if_contains("lifetime");
  if (username == nullptr || !username->is_string() || lifetime == nullptr) return;
  const std::string_view name = username->get_string();
  std::error_code ignored;
  const auto written = std::filesystem::last_write_time(file, ignored);
  const std::int64_t taken_at =
      ignored ? 0
              : std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(written).time_since_epoch())
                    .count();
  for (const ArchivedMatch& match : contents.matches) {
    if (!ascii_equal_ignore_case(match.player, name)) continue;
    LifetimeSnapshot snapshot{taken_at, std::string(name), *lifetime};
    snapshot.title = text_or(*data, "title", snapshot.title);
    snapshot.mode_type = text_or(*data, "type", snapshot.mode_type);
    std::vector<LifetimeSnapshot>& kept = contents.snapshots[match.player];
    const bool has_its_kind = std::any_of(kept.begin(), kept.end(), [&](const LifetimeSnapshot& s) {
      return s.title == snapshot.title && s.mode_type == snapshot.mode_type;
    });
    if (!has_its_kind) kept.push_back(std::move(snapshot));
    return;
  }
}

bool names_a_player(const std::optional<std::string>& player) { return player && !player->empty(); }

[[noreturn]] void throw_no_matches_of(const std::string& player, const ArchivePlace& place) {
  throw std::runtime_error(shown(place) + " holds no matches of " + terminal_text(player) +
                           "; fetch or backfill that player first");
}

// The key of `player` in the archive. A history taken over from an earlier
// version's match_info.json is keyed by the name without its #number, which
// the name with it finds as long as no other account holds it.
std::optional<std::string> key_of(const ArchiveStore& archive, const std::string& player) {
  if (std::optional<std::string> key = archive.find_player(player)) return key;
  const std::size_t number = player.rfind('#');
  if (number == std::string::npos) return std::nullopt;
  std::optional<std::string> bare = archive.find_player(player.substr(0, number));
  if (bare && bare->find('#') == std::string::npos) return bare;
  return std::nullopt;
}

[[noreturn]] void throw_no_group_matches(const ArchivePlace& place) {
  throw std::runtime_error(shown(place) +
                           " holds no matches of any player of the group; fetch them first");
}

// The keys of the players of a group that the archive holds, each once, in
// the group's order; a player it does not hold is left out with a note.
std::vector<std::string> group_keys(const ArchiveStore& archive,
                                    const std::vector<std::string>& group,
                                    const ArchivePlace& place) {
  std::vector<std::string> keys;
  for (const std::string& name : group) {
    const std::optional<std::string> key = key_of(archive, name);
    if (!key) {
      std::cerr << "note: " << shown(place) << " holds no matches of " << terminal_text(name)
                << "; the report leaves that player out\n";
    } else if (std::find(keys.begin(), keys.end(), *key) == keys.end()) {
      keys.push_back(*key);
    }
  }
  if (keys.empty()) throw_no_group_matches(place);
  return keys;
}

ArchiveContents archive_contents(const std::optional<std::string>& player,
                                 const std::vector<std::string>& group, const ArchivePlace& place) {
  ArchiveContents contents;
  // Opening would create the file; a report only reads. No archive gives the
  // page that says how to make one.
  std::error_code ignored;
  if (!place.uri && !std::filesystem::exists(place.file, ignored)) {
    if (names_a_player(player)) throw_no_matches_of(*player, place);
    if (!group.empty()) throw_no_group_matches(place);
    return contents;
  }
  const std::unique_ptr<ArchiveStore> opened = open_store_for_reading(place);
  const ArchiveStore& archive = *opened;
  std::vector<std::string> players;
  if (!group.empty()) {
    players = group_keys(archive, group, place);
  } else if (!names_a_player(player)) {
    players = archive.players();
  } else if (const std::optional<std::string> key = key_of(archive, *player)) {
    players.push_back(*key);
  } else {
    throw_no_matches_of(*player, place);
  }
  const auto keep = [&contents](const ArchivedMatch& match) { contents.matches.push_back(match); };
  for (const std::string& key : players) {
    const std::size_t first = contents.matches.size();
    archive.for_each_match(key, keep);
    MatchLobbies lobbies = read_match_lobbies(
        archive, key, std::span<const ArchivedMatch>(contents.matches).subspan(first));
    if (!lobbies.empty()) contents.lobbies[key] = std::move(lobbies);
    std::vector<LifetimeSnapshot> snapshots = archive.snapshots(key);
    if (!snapshots.empty()) contents.snapshots[key] = std::move(snapshots);
  }
  return contents;
}

}  // namespace

void write_report(const std::optional<std::string>& player, const std::filesystem::path& dir,
                  std::ostream& out, const std::optional<std::string>& archive_uri,
                  const std::vector<std::string>& group) {
  const ArchivePlace place{archive_path(dir), archive_uri};
  if (!std::filesystem::is_directory(dir)) {
    if (names_a_player(player) && !archive_uri) throw_no_matches_of(*player, place);
    // The page that says how to fill the archive goes where the archive will be.
    make_directories(dir);
  }
  // The page and the CSV are written beside the archive.
  require_writable(dir);
  if (!archive_uri) take_over_earlier_matches(dir);
  ArchiveContents contents = archive_contents(player, group, place);
  add_stats_file_snapshot(dir / kStatsFile, contents);
  const ReportSummary summary = write_report_files(
      contents.matches, contents.snapshots, dir, epoch_seconds_now(), std::move(contents.lobbies));
  out << report_line(summary) << std::endl;
}

}  // namespace velmora::tool
