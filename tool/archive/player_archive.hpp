// File: finding a player's history in the local match archive.
//
// The player key: the API's own spelling of the player where an answer of this
// run gives it (the statistics answer's data.username; the match history names
// the player without the #number), else the spelling the archive already has
// for the given name when ASCII case is ignored, else the name as given. So
// `kestrel#4820175` and `Kestrel#4820175` never split one history.
//
// The first time the archive is made, the match_info.json of an earlier run is
// merged too, so a player who upgrades keeps those matches.
#pragma once

#include <boost/json/value.hpp>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "tool/archive/match_archive.hpp"

namespace velmora::tool {

/** DIR_NAME/kArchiveFile. */
std::filesystem::path archive_path();

/**
 * The archive's key for the player the user named `given_name` (see the file
 * comment); `stats_answer` is this run's statistics answer, or null.
 */
std::string archive_player_key(const MatchArchive& archive, std::string_view given_name,
                               const boost::json::value* stats_answer);

/** The archive and the key of this run's player in it. */
struct PlayerArchive {
  MatchArchive archive;
  std::string player;
};

/** The match_info.json of an earlier run, as read before anything replaced it. */
struct EarlierMatchInfo {
  std::filesystem::path file;
  /** The parsed file; nothing when it could not be read, and `problem` says why. */
  std::optional<boost::json::value> history;
  std::string problem;
};

/**
 * DIR_NAME/match_info.json, read while the archive at archive_path() is yet to
 * be made (missing, or left empty by a killed run), so that the new archive
 * can take its matches over. Nothing when the archive exists or there is no
 * such file. A fetch reads it before it saves the new match_info.json.
 */
std::optional<EarlierMatchInfo> earlier_match_info();

/**
 * Opens (or creates) the archive at archive_path() and settles the key of the
 * player named `given_name` (archive_player_key). When this creates the file
 * and `earlier` holds a match_info.json with the API's numbers and this
 * player's matches, those are merged at once; an unreadable, cleaned or
 * another player's one is left out with a one-line note on `notes`. Throws
 * ArchiveError.
 */
PlayerArchive open_player_archive(std::string_view given_name,
                                  const boost::json::value* stats_answer, std::ostream& notes,
                                  const std::optional<EarlierMatchInfo>& earlier);

}  // namespace velmora::tool
