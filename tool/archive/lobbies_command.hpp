// File: --lobbies, which fills in the lobbies of a player's archived matches.
//
// A fetch and a backfill ask for the lobbies of the matches they bring;
// matches archived before (or whose lobby was missing) get theirs here,
// newest first, in the rounds of fetch_lobbies with the backfill's pause, up
// to kMaxLobbiesPerRun a run. Each lobby is committed on its own, so Ctrl-C
// loses at most the round in flight, and the next run goes on with what is
// still missing.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/lobby_fetch.hpp"
#include "tool/cli/settings.hpp"
#include "tool/cli/title_choice.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** How a run of --lobbies ended. */
struct LobbiesResult {
  /** The archive's key of the player. */
  std::string player;
  LobbyTally tally;
  /** The player's matches of the title still without a kept lobby that this run did not ask for. */
  std::size_t left = 0;
};

/**
 * Logs in as every fetch does, opens the archive, finds the player by any
 * spelling the archive knows and asks for the lobbies of the player's
 * matches of `choice`'s history that have none kept (fetch_lobbies with
 * `options`). Throws std::runtime_error when the archive holds no match of
 * the player, ArchiveError as the archive. With `archive_uri` the archive is
 * that PostgreSQL database.
 */
LobbiesResult fill_lobbies(velmora::API& api, const std::optional<std::string>& player_name,
                           const TitleChoice& choice, const LobbyOptions& options,
                           const std::optional<std::string>& archive_uri = {});

/**
 * The --lobbies command: fill_lobbies() with the parallel limit and the
 * pause of `settings`, progress and rate-limit lines on a terminal, a note
 * of what was kept if a signal stops it, then the summary line on `out`.
 * Returns the failure that ends the run with status 1: the reason the rounds
 * stopped, if they did.
 */
std::vector<std::string> lobbies_command(velmora::API& api,
                                         const std::optional<std::string>& player_name,
                                         const TitleChoice& choice, const Settings& settings,
                                         std::ostream& out);

/**
 * The line that ends --lobbies, without line break: "Lobbies of
 * Kestrel#4820175: 18 kept, 2 missing, 0 left." (the name escaped).
 */
std::string lobbies_summary(const LobbiesResult& result);

}  // namespace velmora::tool
