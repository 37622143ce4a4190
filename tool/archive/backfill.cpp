/*
 * Brings a player's older and newer matches into the archive in one run and words the outcome.
 * backfill() logs in and lets one HistoryPager do the paging, then asks for the lobbies of the
 * match ids gathered in the PagingTally that the paging steps share. backfill_command() wraps it
 * with progress, rate limit lines and an interrupt note, and writes the text of backfill_summary()
 * to its stream.
 */
#include "tool/archive/backfill.hpp"

#include <time.h>

#include <iostream>
#include <utility>

#include "tool/archive/archived_fetch.hpp"
#include "tool/archive/player_archive.hpp"
#include "tool/cli/interrupt_note.hpp"
#include "tool/cli/terminal_text.hpp"
#include "tool/fetch/mapping_failures.hpp"
#include "tool/fetch/rate_limit_lines.hpp"
#include "tool/fetch/title_target.hpp"
#include "tool/store/paths.hpp"

namespace velmora::tool {

BackfillResult backfill(velmora::API& api, const std::optional<std::string>& player_name,
                        const PagingOptions& options, const TitleChoice& choice,
                        const LobbyOptions& lobbies, const std::optional<std::string>& archive_uri,
                        bool logged_in) {
  // Everything a backfill brings goes into the archive.
  auto [given, opened] =
      log_in_to_player_archive(api, player_name, choice, options.progress, archive_uri, logged_in);
  ArchiveStore& archive = *opened;
  const bool activision = choice.network == velmora::platforms::Activision;
  // A player the archive knows is paged under the key it already has, so another spelling of the
  // name does not start a second history; an unknown player starts under the name as given.
  const std::optional<std::string> known = archive.find_player(given);
  const std::string key = known.value_or(given);
  // Only a known player on the Activision network is asked for by the archive's request name, or
  // by the key when there is none. In the other cases the given name goes out.
  const std::string request =
      known && activision ? archive.request_name(*known).value_or(*known) : given;

  PagingTally tally;
  HistoryPager pager(title_object(api, choice.title), choice.network, archive, key, request,
                     options, tally, "backfill");
  // Newest first: the matches since the last run, then the gaps, then the older ones.
  pager.merge_newest();
  pager.close_gaps();
  // The limit may already be reached while gaps are closed; then no older page is asked for in
  // this run.
  if (!tally.page_limit_reached) pager.walk_older();

  BackfillResult result;
  LobbyOptions lobby_options = lobbies;
  // These three fields follow the paging options, so whatever the caller set for them in `lobbies`
  // is replaced.
  lobby_options.pause = options.pause;
  lobby_options.progress = options.progress;
  lobby_options.rate_limits = options.rate_limits;
  fetch_lobbies(title_object(api, choice.title), choice.network, archive, pager.kind(),
                tally.added_ids, lobby_options, result.lobbies);
  if (options.progress != nullptr) options.progress->clear();

  result.player = pager.player();
  result.pages = tally.pages;
  result.added = tally.added;
  result.archived = archive.count(result.player, pager.kind());
  result.oldest_end_ms = archive.oldest_end_ms(result.player, pager.kind());
  result.page_limit_reached = tally.page_limit_reached;
  return result;
}

void backfill_command(velmora::API& api, const std::optional<std::string>& player_name,
                      const TitleChoice& choice, const Settings& settings, std::ostream& out) {
  Progress progress;
  const ArchivePlace place{archive_path(DIR_NAME), settings.archive_uri};
  PagingOptions options;
  options.pause = settings.backfill_pause;
  options.progress = &progress;
  // The login's waits show too; the pages' waits also slow the walk down.
  RateLimitLines rate_limit_lines(api, progress);
  options.rate_limits = rate_limit_lines.hookup();
  InterruptNote note;
  // The callbacks hold `note` and `place` by reference, so both must outlive the backfill() call
  // below. Each call replaces the note, and the lobby rounds later replace the one about pages.
  options.on_page = [&note, &place](const PagingTally& tally) {
    note.set(kept_note(tally, shown(place)));
  };
  LobbyOptions lobbies;
  lobbies.parallel_requests = settings.parallel_requests;
  lobbies.on_round = [&note, &place](const LobbyTally& tally) {
    note.set(kept_lobbies_note(tally, shown(place)));
  };
  const BackfillResult result = backfill(api, player_name, options, choice, lobbies,
                                         settings.archive_uri, settings.logged_in);
  if (result.lobbies.asked + result.lobbies.missing > 0) {
    progress.line(lobbies_line(result.lobbies));
  }
  progress.clear();
  report_mapping_failures(std::cerr);
  out << backfill_summary(result, history_display_name(choice.title)) << '\n';
}

std::string backfill_summary(const BackfillResult& result, std::string_view matches) {
  std::string line = "Backfill of " + terminal_text(result.player) + ": " +
                     std::to_string(result.added) + " new " + std::string(matches) +
                     (result.added == 1 ? " match, " : " matches, ") +
                     std::to_string(result.archived) + " archived";
  if (result.oldest_end_ms) {
    // The division drops the milliseconds: 1600127999999 becomes 1600127999, still 23:59:59 UTC on
    // 2020-09-14.
    const time_t seconds = static_cast<time_t>(*result.oldest_end_ms / 1000);
    struct tm local {};
    char date[32] = "";
    if (localtime_r(&seconds, &local) != nullptr) strftime(date, sizeof date, "%Y-%m-%d", &local);
    line += std::string(", the oldest from ") + date;
  }
  if (result.page_limit_reached) {
    line += "; stopped after " + std::to_string(result.pages) +
            " pages, run --backfill again to go further back";
  }
  return line + ".";
}

}  // namespace velmora::tool
