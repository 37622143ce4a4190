// File: the mapping documents that ship with the library.
//
// The three documents of data/mappings/ (weapon-ids.json, game-modes.json,
// perks.json) are compiled into the library at build time, so labels work
// without any mapping host: they are the default source of the match label
// mapping. VELMORA_MAPPINGS_URL switches to fetching fresher copies instead.
#pragma once

#include <string_view>

namespace velmora::internal {

/**
 * The text of the shipped document with this file name ("weapon-ids.json",
 * "game-modes.json" or "perks.json"), exactly as data/mappings/ held it when
 * the library was built; empty for any other name.
 */
std::string_view shipped_mapping_document(std::string_view file_name);

}  // namespace velmora::internal
