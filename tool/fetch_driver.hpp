// File: the fetch driver, the tool's default command.
//
// Takes the session cookie from cookie.txt (or asks for it and stores it), asks
// for the player when none was given, logs in and downloads the chosen data
// sets into the stats directory.
#pragma once

#include <optional>
#include <string>

namespace velmora::tool {

/** Downloads the data sets that the flags choose (statistics and match history by default). */
void get_and_save_data(const std::optional<std::string>& player_name, bool all_stats = false,
                       bool season_loot = false, bool identities = false, bool maps = false,
                       bool info = false, bool friendFeed = false, bool eventFeed = false,
                       bool cod_points = false, bool connected_accounts = false,
                       bool settings = false);

}  // namespace velmora::tool
