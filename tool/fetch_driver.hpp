// File: the fetch driver, the tool's default command.
//
// Takes the session cookie from cookie.txt (or asks for it and stores it), asks
// for the player when none was given, logs in and downloads the chosen data
// sets into the stats directory, each as one file in the tool's JSON format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velmora/api.hpp"

namespace velmora::tool {

/** The prompt for the player when none was given. */
inline constexpr std::string_view kPlayerPrompt =
    "Please enter the player's username (with #1234567): ";

/** Creates DIR_NAME when nothing of that name exists (a file of that name is left alone). */
void ensure_output_directory();

/**
 * What every fetch does first: creates DIR_NAME when nothing of that name
 * exists, turns core dumps off (the cookie stays in memory), takes the session
 * cookie (cookie.txt or the prompt), the player (`player_name` unless empty,
 * else the prompt) and logs in. Returns the player.
 */
std::string log_in(velmora::API& api, const std::optional<std::string>& player_name);

/**
 * Downloads the data sets that the flags choose through `api` (the program's
 * one facade) into DIR_NAME, which is created when nothing of that name exists.
 * With no flag: the player statistics and the match history, both fetched
 * before either is saved. With all_stats: every data set (the account ones
 * only when USER_INFO_FILE exists), all fetched before any is saved. Otherwise
 * each flagged data set in a fixed order, saved right after its fetch. Records
 * whose status is not "success" are saved like any other. Throws on the first
 * failure; prints nothing but the two prompts.
 */
void get_and_save_data(velmora::API& api, const std::optional<std::string>& player_name,
                       bool all_stats = false, bool season_loot = false, bool identities = false,
                       bool maps = false, bool info = false, bool friendFeed = false,
                       bool eventFeed = false, bool cod_points = false,
                       bool connected_accounts = false, bool settings = false);

}  // namespace velmora::tool
