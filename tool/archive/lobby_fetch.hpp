// File: fetching the lobbies of archived matches (the API's whole-match answer).
//
// A lobby is asked for once per match of a history, whoever's history holds
// the match, in rounds of about kLobbyRound requests that go out together
// (within the parallel limit, as a fetch's data sets do, over the connections
// the round before left open) with a pause between rounds. Each lobby is kept in its own
// transaction as it comes, so an interrupted run loses at most the round in flight. A lobby the API
// refuses or does not have is kept as missing with its reason and not asked again in the same run;
// a request that fails is kept so too, and when a whole round fails the run stops, leaving the rest
// for the next one. A lobby never fails the command that asked for it: what was kept, missing and
// left is counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tool/archive/match_archive.hpp"
#include "tool/cli/progress.hpp"
#include "tool/fetch/rate_limit_lines.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/**
 * The requests of one round at least; a round holds a whole number of the
 * requests in flight at once (24 at a limit of 6).
 */
inline constexpr std::size_t kLobbyRound = 20;
/** The most lobbies one run asks for: as many as the matches of 500 pages of history. */
inline constexpr std::size_t kMaxLobbiesPerRun = 10000;

/** What the rounds of one command have done so far. */
struct LobbyTally {
  /** Lobbies asked for, kept, and kept as missing. */
  std::size_t asked = 0;
  std::size_t kept = 0;
  std::size_t missing = 0;
  /** Why the run stopped before the last round (a round whose every request failed). */
  std::string stopped;
};

struct LobbyOptions {
  /** The most requests in flight at once. */
  std::size_t parallel_requests = 6;
  /** The wait between two rounds. */
  std::chrono::milliseconds pause{0};
  /** Where each round shows on a terminal; none when null. */
  Progress* progress = nullptr;
  /** Where the rounds hear of the library's rate-limit waits. */
  RateLimitHookup rate_limits;
  /** Called after each round with the tally so far. */
  std::function<void(const LobbyTally&)> on_round;
  /** Now, in epoch seconds, for the time a lobby was fetched. */
  std::function<std::int64_t()> now;
};

/**
 * Asks for the lobbies of `match_ids` (matches of `title`'s history on
 * `platform`, archived as `kind`) that `archive` does not keep yet and keeps
 * each there (add_lobby), in the order given, adding to `tally`. A match id that is no whole number
 * is kept as missing without a request. Throws ArchiveError only.
 */
void fetch_lobbies(velmora::GameDataCommons& title, velmora::platforms platform,
                   ArchiveStore& archive, const HistoryKind& kind,
                   const std::vector<std::string>& match_ids, const LobbyOptions& options,
                   LobbyTally& tally);

/**
 * What a run stopped by a signal kept, for InterruptNote: "Stopped: 40
 * lobbies kept in stats/history.sqlite."
 */
std::string kept_lobbies_note(const LobbyTally& tally, const std::filesystem::path& archive_file);

}  // namespace velmora::tool
