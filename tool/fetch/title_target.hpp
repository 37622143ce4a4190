// File: what a title choice means to a fetch: the library's title object to
// ask and the folder for the files.
#pragma once

#include <filesystem>

#include "tool/cli/title_choice.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** The facade's title object of a title: api.Warzone for Warzone, and so on. */
velmora::GameDataCommons& title_object(velmora::API& api, velmora::games title);

/**
 * Where a fetch with `choice` saves its files: DIR_NAME for the default
 * choice, else its folder inside DIR_NAME (subdirectory_name: "stats/wz",
 * "stats/mw-psn"), so that another title or network never replaces the files
 * of the default one.
 */
std::filesystem::path fetch_directory(const TitleChoice& choice);

}  // namespace velmora::tool
