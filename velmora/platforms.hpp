// File: the platform and title enumerations of the web API.
//
// Every member stands for one path segment of the API ("acti", "mw", ...);
// path_segment() gives that segment. The members are the ones the API knows, so an
// operation can only be asked for a platform or title that exists.
#pragma once

#include <string_view>

#include "velmora/export.hpp"

namespace velmora {

/** The gaming platforms; path_segment() gives each one's path segment. */
enum class platforms { All, Activision, Battlenet, PSN, Steam, Uno, XBOX };

/** The game titles; path_segment() gives each one's path segment. */
enum class games { ColdWar, ModernWarfare, ModernWarfare2, Vanguard, Warzone, Warzone2 };

/**
 * The path segment of a platform: "all", "acti", "battle", "psn", "steam",
 * "uno", "xbl". Throws InvalidPlatform ("Invalid platform, use platform
 * class!") for a value that is no member of `platforms`.
 */
VELMORA_EXPORT std::string_view path_segment(platforms platform);

/**
 * The path segment of a title: "cw", "mw", "mw2", "vg", "wz", "wz2". Throws
 * velmora::Error for a value that is no member of `games`.
 */
VELMORA_EXPORT std::string_view path_segment(games game);

/**
 * Refuses a platform that the player operations (statistics, match history,
 * season loot, search) cannot resolve: throws InvalidPlatform "Steam cannot
 * be used till further updates." for Steam and "Invalid platform, use
 * platform class!" for a value that is no member of `platforms`. Those
 * operations make the same check before anything is sent; a caller can make it
 * earlier, for example on a command line.
 */
VELMORA_EXPORT void require_player_platform(platforms platform);

}  // namespace velmora
