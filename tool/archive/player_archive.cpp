/*
 * Opens a player's archive and, when that creates it, fills it from the match_info.json an earlier
 * run left behind. The old file has to be read before the archive is opened, because a non-empty
 * archive file is what tells earlier_match_info that there is nothing to take over. open_archive
 * then merges it if the store reports itself as new. A file that does not fit costs at most a
 * note, and the run goes on with the archive as it is.
 */
#include "tool/archive/player_archive.hpp"

#include <exception>
#include <iostream>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

#include "tool/archive/match_rows.hpp"
#include "tool/cli/terminal_text.hpp"
#include "tool/fetch/login.hpp"
#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"
#include "velmora/internal/ascii.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

// The name the match history gives its player ("Kestrel"), when it gives one.
std::optional<std::string> history_username(const json::value& history) {
  // The first match speaks for the whole list; an answer without a list, or with an empty one,
  // gives no name.
  const json::array* list = history_matches(history);
  if (list == nullptr || list->empty()) return std::nullopt;
  return match_username(list->front());
}

// Merges the match_info.json of an earlier run into a new archive, when it
// holds the API's numbers and this player's matches.
void take_over_match_info(ArchiveStore& archive, const PlayerSighting& sighting,
                          const EarlierMatchInfo& earlier, std::ostream& notes) {
  const std::string skipped =
      "note: the matches of " + earlier.file.string() + " are not archived: ";
  if (!earlier.history) {
    notes << skipped << "it cannot be read (" << earlier.problem << ")\n";
    return;
  }
  const json::value& history = *earlier.history;
  // An answer that is no success holds no matches to lose, so it is passed over without a note.
  if (success_data(history) == nullptr) return;
  const json::array* matches = history_matches(history);
  // PostgresArchive::merge throws on a list this long. Testing the size first turns that into a
  // note and lets the run continue.
  if (matches != nullptr && matches->size() > MatchArchive::kMaxMatchesPerMerge) {
    notes << skipped << "it holds " << matches->size() << " matches, more than a page of match "
          << "history\n";
    return;
  }
  const std::string player = sighting.api_username.value_or(sighting.requested);
  const std::optional<std::string> username = history_username(history);
  // The matches carry the name without its number, so "Kestrel#4820175" is compared as "Kestrel".
  // Without a '#', rfind returns npos and substr keeps the whole name.
  const std::string_view player_name = std::string_view(player).substr(0, player.rfind('#'));
  // Matches that name nobody pass this test and are merged under the player of the run.
  if (username && !player.empty() && !ascii_equal_ignore_case(*username, player_name)) {
    notes << skipped << "they are " << terminal_text(*username) << "'s, not "
          << terminal_text(player) << "'s\n";
    return;
  }
  // Without a name of this run (a first report), the matches name their player.
  if (player.empty() && !username) return;
  // `*username` can be read here: the line above has returned when both names are absent.
  const PlayerSighting owner = player.empty() ? PlayerSighting{*username, std::nullopt} : sighting;
  const MergeCounts counts = archive.merge(owner, history);
  // The note is for a file from which nothing was taken; if even one match was added or updated,
  // the skipped ones go unmentioned.
  if (counts.skipped > 0 && counts.added + counts.updated == 0) {
    notes << skipped << "it is already cleaned (its times are texts)\n";
  }
}

}  // namespace

std::filesystem::path archive_path(const std::filesystem::path& dir) { return dir / kArchiveFile; }

PlayerSighting sighting_of(std::string_view given_name, const json::value* stats_answer,
                           velmora::platforms network) {
  PlayerSighting sighting{std::string(given_name), std::nullopt,
                          network == velmora::platforms::Activision};
  if (const json::object* data = stats_answer != nullptr ? success_data(*stats_answer) : nullptr) {
    const json::value* username = data->if_contains("username");
    // An empty or non-text username counts as none, so api_username stays unset and the given name
    // remains the one to go by.
    if (username != nullptr && username->is_string() && !username->get_string().empty()) {
      sighting.api_username = std::string(username->get_string());
    }
  }
  return sighting;
}

std::optional<EarlierMatchInfo> earlier_match_info(const std::filesystem::path& dir) {
  std::error_code ignored;
  const std::filesystem::path archive = archive_path(dir);
  // A size that cannot be read comes back as the largest value, not 0, so such a file counts as an
  // existing archive and nothing is taken over.
  if (std::filesystem::exists(archive, ignored) &&
      std::filesystem::file_size(archive, ignored) != 0) {
    return std::nullopt;
  }
  EarlierMatchInfo earlier{dir / kMatchInfoFile, std::nullopt, ""};
  if (!std::filesystem::is_regular_file(earlier.file, ignored)) return std::nullopt;
  try {
    earlier.history = read_json_file(earlier.file);
  } catch (const std::exception& error) {
    // The reason is kept, not printed, because it matters only if the archive turns out to be new.
    earlier.problem = error.what();
  }
  return earlier;
}

std::unique_ptr<ArchiveStore> open_archive(const ArchivePlace& place,
                                           const PlayerSighting& sighting, std::ostream& notes,
                                           const std::optional<EarlierMatchInfo>& earlier) {
  std::unique_ptr<ArchiveStore> archive = open_store(place);
  if (archive->created() && earlier) take_over_match_info(*archive, sighting, *earlier, notes);
  return archive;
}

PlayerArchiveRun log_in_to_player_archive(velmora::API& api,
                                          const std::optional<std::string>& player_name,
                                          const TitleChoice& choice, Progress* progress,
                                          const std::optional<std::string>& archive_uri,
                                          bool logged_in) {
  const std::filesystem::path dir(DIR_NAME);
  ensure_output_directory();
  if (!archive_uri) require_writable(DIR_NAME, archive_path(dir));
  std::string given = log_in(api, player_name, progress, logged_in);
  // The archive keeps the spelling of an Activision ID; a name of another
  // network goes as given.
  const bool activision = choice.network == velmora::platforms::Activision;
  // The last argument is evaluated before open_archive runs, so the old file is read while the
  // archive is still missing or empty. `given` is copied into the sighting here and can be moved
  // out below.
  std::unique_ptr<ArchiveStore> archive = open_archive(
      ArchivePlace{archive_path(dir), archive_uri}, PlayerSighting{given, std::nullopt, activision},
      std::cerr, choice == TitleChoice{} && !archive_uri ? earlier_match_info(dir) : std::nullopt);
  return PlayerArchiveRun{std::move(given), std::move(archive)};
}

}  // namespace velmora::tool
