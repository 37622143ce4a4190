/*
 * Turns one fetch into archive rows: the fetched page is merged, gaps in the history are paged
 * closed, lobbies of newly added matches are fetched, and the lifetime statistics become a
 * snapshot. The order matters, since the merge or settle_player yields the player key that the
 * later steps use. fetch_and_archive runs all this in the callback it hands to get_and_save_data
 * and turns archive exceptions into text, so its caller gets a list of failures.
 */
#include "tool/archive/archived_fetch.hpp"

#include <exception>
#include <iostream>
#include <stdexcept>

#include "tool/archive/page_bounds.hpp"
#include "tool/cli/epoch_seconds.hpp"
#include "tool/cli/interrupt_note.hpp"
#include "tool/cli/terminal_text.hpp"
#include "tool/cli/title_choice.hpp"
#include "tool/fetch/title_target.hpp"
#include "tool/store/paths.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
// Returns a default result, with an empty player, when there is nothing to archive and no archive
// to update. Each archive write is its own transaction, so an exception from paging or lobbies
// leaves the matches merged before it in place.
ArchivedFetch archive_fetch(velmora::GameDataCommons& title, velmora::platforms platform,
                            const FetchedHistory& fetched, const ArchivePlace& place,
                            const std::optional<EarlierMatchInfo>& earlier,
                            const PagingOptions& paging, const LobbyOptions& lobbies,
                            std::int64_t now) {
  const boost::json::array* matches = history_matches(fetched.history_answer);
  const bool has_matches =
      success_data(fetched.history_answer) != nullptr && matches != nullptr && !matches->empty();
  // The error_code overload keeps a failing file check from throwing; such a failure counts as no
  // file. A fetch without matches thus makes no new archive file, while a configured URI is opened
  // either way.
  std::error_code ignored;
  if (!has_matches && !place.uri && !std::filesystem::exists(place.file, ignored)) return {};
  const PlayerSighting sighting = sighting_of(fetched.player, &fetched.stats_answer, platform);
  const std::unique_ptr<ArchiveStore> opened = open_archive(place, sighting, std::cerr, earlier);
  ArchiveStore& archive = *opened;
  const HistoryKind kind{std::string(title.game()), std::string(title.type())};
  ArchivedFetch archived;
  if (has_matches) {
    PagingTally tally;
    // Checked before the merge, so a refused page leaves no part of itself in the archive.
    if (const auto refusal = refused_page(fetched.history_answer, tally.bytes, paging.max_bytes)) {
      throw std::runtime_error(*refusal + "; none of them is archived");
    }
    const MergeCounts counts = archive.merge(sighting, fetched.history_answer, kind);
    archived.player = counts.player;
    archived.added = counts.added;
    PagingOptions options = paging;
    options.progress = &fetched.progress;
    // A 429 the library waited out slows the paging down as one that stands.
    options.rate_limits = fetched.rate_limits;
    // Declared before the pager, because on_page refers to it and runs while the pager works.
    InterruptNote note;
    options.on_page = [&](const PagingTally& so_far) { note.set(kept_note(so_far, shown(place))); };
    HistoryPager pager(title, platform, archive, archived.player, fetched.player, options, tally,
                       "filling the gap since the last fetch");
    pager.close_gaps();
    // Taken from the pager again, so that the snapshot and the count below use the key the paging
    // ended with.
    archived.player = pager.player();
    // Adds the paging's matches to those of the first page: 20 new from the merge and 35 from
    // paging make 55.
    archived.added += tally.added;
    archived.pages = tally.pages;
    archived.page_limit_reached = tally.page_limit_reached;
    // Only ids new to the archive are passed on; matches whose rows were merely updated ask for no
    // lobby here.
    std::vector<std::string> new_ids = counts.added_ids;
    new_ids.insert(new_ids.end(), tally.added_ids.begin(), tally.added_ids.end());
    LobbyOptions lobby_options = lobbies;
    lobby_options.progress = &fetched.progress;
    lobby_options.rate_limits = fetched.rate_limits;
    fetch_lobbies(title, platform, archive, kind, new_ids, lobby_options, archived.lobbies);
  } else {
    // Without matches there is no merge to supply the key, yet the snapshot below needs one; an
    // unknown player is made here.
    archived.player = archive.settle_player(sighting);
  }
  if (success_data(fetched.stats_answer) != nullptr) {
    archive.add_snapshot(archived.player, kind, now, fetched.stats_answer);
  }
  // Counts this title and mode type only, so the total printed leaves out the player's other
  // histories.
  archived.total = archive.count(archived.player, kind);
  return archived;
}

// Only a count of exactly 1 takes the singular; 0 reads "0 new ... matches for".
std::string archive_line(const ArchivedFetch& archived, std::string_view matches) {
  std::string line = "Archive: " + std::to_string(archived.added) + " new " + std::string(matches) +
                     (archived.added == 1 ? " match for " : " matches for ") +
                     terminal_text(archived.player) + ", " + std::to_string(archived.total) +
                     " in total";
  if (archived.page_limit_reached) {
    line += "; stopped after " + std::to_string(archived.pages) +
            " pages, the next fetch or --backfill goes on";
  }
  return line + ".";
}

std::string lobbies_line(const LobbyTally& lobbies) {
  std::string line = "Lobbies: " + std::to_string(lobbies.kept) + " kept, " +
                     std::to_string(lobbies.missing) + " missing";
  if (!lobbies.stopped.empty()) {
    line += "; stopped (" + terminal_text(lobbies.stopped) + "), the next --lobbies goes on";
  }
  return line + ".";
}

// An empty result means no error answers and no archive failure. `archived_line` may be null, and
// stays untouched when nothing was archived or archiving failed.
std::vector<std::string> fetch_and_archive(velmora::API& api,
                                           const std::optional<std::string>& player_name,
                                           const FetchSelection& selection,
                                           const Settings& settings, std::string* archived_line) {
  PagingOptions paging;
  paging.pause = settings.backfill_pause;
  LobbyOptions lobbies;
  lobbies.parallel_requests = settings.parallel_requests;
  // One archive for every title and network, beside the default files.
  const std::filesystem::path dir(DIR_NAME);
  const TitleChoice& choice = selection.title_choice;
  velmora::GameDataCommons& title = title_object(api, choice.title);
  // Read now: the fetch replaces match_info.json before the archive is made.
  // Only the default's is Modern Warfare multiplayer as an earlier version
  // fetched it.
  const std::optional<EarlierMatchInfo> earlier =
      choice == TitleChoice{} && !settings.archive_uri ? earlier_match_info(dir) : std::nullopt;
  const ArchivePlace place{archive_path(dir), settings.archive_uri};
  std::optional<std::string> archive_failure;
  const FetchOutcome outcome = get_and_save_data(
      api, player_name, selection, settings.parallel_requests,
      [&](const FetchedHistory& fetched) {
        // Exceptions stop here rather than passing through get_and_save_data, so its outcome is
        // still reported beside an archive failure.
        try {
          const ArchivedFetch archived = archive_fetch(
              title, choice.network, fetched, place, earlier, paging, lobbies, epoch_seconds_now());
          // The paging's status line goes; the archive line stays.
          fetched.progress.clear();
          // An empty player marks the early return of archive_fetch, which has nothing to report.
          if (!archived.player.empty()) {
            const std::string line = archive_line(archived, history_display_name(choice.title));
            if (archived_line != nullptr) *archived_line = line;
            if (fetched.progress.shown()) {
              fetched.progress.line(line);
              // Skips the lobby line when no lobby was asked for or found missing, which would
              // otherwise read "0 kept, 0 missing".
              if (archived.lobbies.asked + archived.lobbies.missing > 0) {
                fetched.progress.line(lobbies_line(archived.lobbies));
              }
            } else if (archived.page_limit_reached) {
              // The archive is not complete yet: scripts get to know that too.
              std::cerr << line << '\n';
            }
          }
        } catch (const ArchiveError& error) {
          archive_failure = error.what();
        } catch (const std::exception& error) {
          // Other exceptions, such as the refused page's, do not say which archive they concern,
          // so its location is put in front.
          archive_failure = "match archive " + shown(place) + ": " + error.what();
        }
      },
      settings.logged_in);
  // Both kinds of failure can occur in one run; error answers then come first, giving two entries.
  std::vector<std::string> failures;
  if (outcome.error_answers > 0) failures.push_back(error_answers_text(outcome.error_answers));
  if (archive_failure) failures.push_back(*archive_failure);
  return failures;
}

}  // namespace velmora::tool
