// File: the hint for an option a fetch likely lacks.
//
// A PlayStation or Xbox name asked for as an Activision ID is "not found", and
// a Warzone player asked for multiplayer has an empty match history; neither
// answer says that --network or --title was forgotten. One line after the
// fetch says it.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>

#include "tool/cli/title_choice.hpp"

namespace velmora::tool {

/**
 * Whether an error record says the player was not found: an HTTP 404, or the
 * API's own message saying "not found" in any letter case ("Not permitted:
 * user not found").
 */
bool says_player_not_found(const boost::json::value& record);

/** What a fetch learned of the player it was asked for. */
struct PlayerOutcome {
  /** Whether a data set naming the player came back as not found. */
  bool not_found = false;
  /** Whether the match history came back as a success without any match. */
  bool history_empty = false;
};

/**
 * The hint line (without line break) for `player` fetched with `choice`, or
 * nothing:
 * - a name without "#number" that was not found, or whose Warzone history is
 *   empty, on the Activision network: "hint: NAME has no #number, so it is no
 *   Activision ID; for a PlayStation, Xbox or Battle.net name add --network
 *   psn, xbl or battle";
 * - an empty multiplayer history: "hint: the match history of NAME holds no
 *   TITLE multiplayer match; for Warzone add --title wz" (wz2 for Modern
 *   Warfare II).
 * The name is shown as terminal_text makes it.
 */
std::optional<std::string> missing_option_hint(const std::string& player, const TitleChoice& choice,
                                               const PlayerOutcome& outcome);

}  // namespace velmora::tool
