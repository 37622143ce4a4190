// File: what every command that talks to the API does first.
//
// The fetch and the backfill both take the session cookie (cookie.txt, or the
// prompt), ask for the player when none was given and log in; the cookie stays
// in memory from then on, so core dumps are turned off before it is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tool/cli/progress.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** The prompt for the player when none was given. */
inline constexpr std::string_view kPlayerPrompt =
    "Please enter the player's username (with #1234567): ";

/**
 * Creates DIR_NAME when nothing of that name exists, turns core dumps off,
 * takes the session cookie (obtain_session_cookie), the player (`player_name`
 * unless empty, else kPlayerPrompt; either without the blanks around it) and logs in
 * (log_in_with_cookie: a rejected cookie fails with the way out), shown as a step on `progress`
 * when one is given. Returns the player as given or typed, without surrounding blanks.
 * When `logged_in` (a run over a group, after its first player), no cookie
 * is read and no login is sent again: the session is the run's.
 */
std::string log_in(velmora::API& api, const std::optional<std::string>& player_name,
                   Progress* progress = nullptr, bool logged_in = false);

}  // namespace velmora::tool
