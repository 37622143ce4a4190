// File: finding a player's history in the local match archive.
//
// A run knows its player by the name given or typed (the name its requests
// used) and, when it fetched the statistics, by the API's own spelling
// (data.username); the archive settles the key from these and from the
// account its matches carry (MatchArchive::settle_player).
//
// The first time the archive is used, the match_info.json of an earlier run
// is merged too, so a player who upgrades keeps those matches.
#pragma once

#include <boost/json/value.hpp>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tool/archive/archive_place.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/cli/progress.hpp"
#include "tool/cli/title_choice.hpp"
#include "velmora/api.hpp"
#include "velmora/platforms.hpp"

namespace velmora::tool {

/** The stats directory's archive file. */
std::filesystem::path archive_path(const std::filesystem::path& dir);

/**
 * The player of a run: `given_name` as requested, with the statistics
 * answer's "username" when `stats_answer` is a success that has one, names
 * of `network`.
 */
PlayerSighting sighting_of(std::string_view given_name, const boost::json::value* stats_answer,
                           velmora::platforms network = velmora::platforms::Activision);

/** The match_info.json of an earlier run, as read before anything replaced it. */
struct EarlierMatchInfo {
  std::filesystem::path file;
  /** The parsed file; nothing when it could not be read, and `problem` says why. */
  std::optional<boost::json::value> history;
  std::string problem;
};

/**
 * `dir`/match_info.json, read while the archive in `dir` is yet to be made
 * (missing, or left empty by a killed run), so that the new archive can take
 * its matches over. Nothing when the archive exists or there is no such file.
 * A fetch reads it before it saves the new match_info.json.
 */
std::optional<EarlierMatchInfo> earlier_match_info(const std::filesystem::path& dir);

/**
 * Opens (or creates) the archive at `place`. When this creates it and `earlier`
 * holds a match_info.json with the API's numbers and the matches of the player
 * `sighting` names (any player when it names none), those are merged at once;
 * an unreadable, cleaned or another player's one is left out with a one-line
 * note on `notes`. Throws ArchiveError.
 */
std::unique_ptr<ArchiveStore> open_archive(const ArchivePlace& place,
                                           const PlayerSighting& sighting, std::ostream& notes,
                                           const std::optional<EarlierMatchInfo>& earlier);

/** A command on one player's archive, as --backfill and --lobbies begin it. */
struct PlayerArchiveRun {
  /** The player's name as given or typed. */
  std::string given;
  std::unique_ptr<ArchiveStore> archive;
};

/**
 * What --backfill and --lobbies begin with: checks that the data folder and
 * the archive can be written (so a run that could keep nothing fails before
 * the cookie and the player are asked for), logs in (log_in, a step on
 * `progress`) and opens the archive (open_archive) for the player of
 * `choice`'s network, taking over an earlier match_info.json only for the
 * default title and network, as earlier versions fetched it. With
 * `archive_uri` the archive is that PostgreSQL database, not the file;
 * `logged_in` as for log_in.
 */
PlayerArchiveRun log_in_to_player_archive(velmora::API& api,
                                          const std::optional<std::string>& player_name,
                                          const TitleChoice& choice, Progress* progress,
                                          const std::optional<std::string>& archive_uri = {},
                                          bool logged_in = false);

}  // namespace velmora::tool
