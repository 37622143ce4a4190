// File: stripping HTML fragments from the friend and event feed files.
//
// The feeds hold rendered texts with HTML mark-up escaped as entities and the
// names of the style classes that mark values in them. Cleaning removes these
// fragments from the raw file text, not from a parsed value, in one
// left-to-right pass. No fragment holds a quote, a backslash or a line break,
// so a well-formed JSON file stays well-formed with its layout unchanged.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>

#include "tool/store/json_format.hpp"
#include "tool/store/paths.hpp"

namespace velmora::tool {

/**
 * The fragments removed from feed texts, as one alternation: every character
 * but '|' is literal, and at one position the earlier alternatives are tried
 * first.
 */
inline constexpr std::string_view kFeedFragmentPattern =
    "&lt;span class=&quot;|&lt;/span&gt;|&quot;&gt;|mp-stat-items|kills-value|headshots-value|"
    "username|game-mode|kdr-value";

/**
 * Returns `text` without the fragments of kFeedFragmentPattern. The text is
 * scanned once from left to right: at each position the fragments are tried in
 * their order, the first that occurs there is dropped and the scan goes on right
 * after it, so text that a removal joins is not looked at again
 * ("userusernamename" becomes "username"). The comparison is byte-exact and
 * case-sensitive ("Username" stays). Every line break, whether LF, CR LF or a
 * lone CR, is written as `line_ending`. All other bytes are kept as they are.
 */
std::string clean_feed_text(std::string_view text,
                            std::string_view line_ending = kPlatformLineEnding);

/**
 * Cleans each file `dir_name`/filename in the order given: reads its whole
 * text, replaces it atomically with clean_feed_text of it and writes
 * "Cleaned {filename}." to `out`. A file that does not exist is reported as
 * "{filename} does not exist, skipping." and is no error. Each line is flushed
 * at once. A file that cannot be read or written throws naming its path; the
 * files before it stay cleaned.
 */
void clean_json_files(std::initializer_list<std::string_view> filenames,
                      const std::filesystem::path& dir_name = DIR_NAME,
                      std::ostream& out = std::cout);

}  // namespace velmora::tool
