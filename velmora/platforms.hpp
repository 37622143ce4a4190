// File: the platform and title enumerations of the web API.
//
// Every member stands for one path segment of the API ("acti", "mw", ...);
// path_segment() gives that segment. The members are the ones the API knows, so an
// operation can only be asked for a platform or title that exists.
#pragma once

#include <string_view>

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
std::string_view path_segment(platforms platform);

/**
 * The path segment of a title: "cw", "mw", "mw2", "vg", "wz", "wz2". Throws
 * velmora::Error for a value that is no member of `games`.
 */
std::string_view path_segment(games game);

}  // namespace velmora
