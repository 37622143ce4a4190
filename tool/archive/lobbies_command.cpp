/*
 * Fills in missing lobbies for one player's archived matches and reports the outcome.
 * lobbies_command() sets up progress, pacing and the interrupt note, then hands over to
 * fill_lobbies(), which logs in, finds the player's key, runs the rounds and works out what is
 * left. A run that stops early still returns its counts, so the summary is printed before the
 * failure is handed back.
 */
#include "tool/archive/lobbies_command.hpp"

#include <iostream>
#include <limits>
#include <stdexcept>

#include "tool/archive/player_archive.hpp"
#include "tool/cli/interrupt_note.hpp"
#include "tool/cli/terminal_text.hpp"
#include "tool/fetch/rate_limit_lines.hpp"
#include "tool/fetch/title_target.hpp"
#include "tool/store/paths.hpp"

namespace velmora::tool {

LobbiesResult fill_lobbies(velmora::API& api, const std::optional<std::string>& player_name,
                           const TitleChoice& choice, const LobbyOptions& options,
                           const std::optional<std::string>& archive_uri) {
  auto [given, opened] =
      log_in_to_player_archive(api, player_name, choice, options.progress, archive_uri);
  // archive refers to what opened holds, so opened must stay in scope until the last count below.
  ArchiveStore& archive = *opened;
  velmora::GameDataCommons& title = title_object(api, choice.title);
  const HistoryKind kind{std::string(title.game()), std::string(title.type())};
  const std::optional<std::string> key = archive.find_player(given);
  // A known player with no matches of this title is turned away as well, before any lobby is
  // requested.
  if (!key || archive.count(*key, kind) == 0) {
    throw std::runtime_error(archive.location() + " holds no " +
                             std::string(history_display_name(choice.title)) + " matches of " +
                             terminal_text(given) + "; fetch or backfill that player first");
  }
  LobbiesResult result;
  result.player = *key;
  const std::vector<std::string> ids = archive.matches_without_lobby(*key, kind, kMaxLobbiesPerRun);
  fetch_lobbies(title, choice.network, archive, kind, ids, options, result.tally);
  // What is still without a lobby, less what this run found missing.
  const std::size_t without =
      archive.matches_without_lobby(*key, kind, std::numeric_limits<std::size_t>::max()).size();
  // Missing lobbies still count as without one, so they are taken off: of 12000, a run that keeps
  // 9990 and misses 10 finds 2010 without and reports 2000 left. The comparison keeps the unsigned
  // subtraction from wrapping below zero.
  result.left = without > result.tally.missing ? without - result.tally.missing : 0;
  return result;
}

std::vector<std::string> lobbies_command(velmora::API& api,
                                         const std::optional<std::string>& player_name,
                                         const TitleChoice& choice, const Settings& settings,
                                         std::ostream& out) {
  Progress progress;
  RateLimitLines rate_limit_lines(api, progress);
  LobbyOptions options;
  options.parallel_requests = settings.parallel_requests;
  options.pause = settings.backfill_pause;
  options.progress = &progress;
  options.rate_limits = rate_limit_lines.hookup();
  InterruptNote note;
  const ArchivePlace place{archive_path(DIR_NAME), settings.archive_uri};
  // The callback holds note and place by reference, so both are declared here to outlive the
  // rounds. Each round replaces the note with the current totals.
  options.on_round = [&note, &place](const LobbyTally& tally) {
    note.set(kept_lobbies_note(tally, shown(place)));
  };
  const LobbiesResult result =
      fill_lobbies(api, player_name, choice, options, settings.archive_uri);
  progress.clear();
  out << lobbies_summary(result) << '\n';
  // An empty reason means the rounds were not cut short; missing lobbies alone do not make the
  // command fail.
  if (result.tally.stopped.empty()) return {};
  return {"lobbies stopped: " + terminal_text(result.tally.stopped) +
          "; what was kept stays archived, run --lobbies again to go on"};
}

std::string lobbies_summary(const LobbiesResult& result) {
  return "Lobbies of " + terminal_text(result.player) + ": " + std::to_string(result.tally.kept) +
         " kept, " + std::to_string(result.tally.missing) + " missing, " +
         std::to_string(result.left) + " left.";
}

}  // namespace velmora::tool
