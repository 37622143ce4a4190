// File: writing the tool's files safely.
//
// Every file is written whole to a temporary file in its own directory and then
// renamed over the target, so a crash or a full disk never leaves a half-written
// or truncated file behind: the old content stays until the new one is complete.
#pragma once

#include <boost/json/value.hpp>
#include <filesystem>
#include <string_view>

#include "tool/names.hpp"

namespace velmora::tool {

/**
 * Replaces the file at `path` with `content` atomically. A new file gets the
 * usual permissions (0666 less the umask), an existing one keeps its mode.
 * Throws std::system_error naming the path; the old file is then untouched.
 */
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

/**
 * Writes `data` in the JSON file format to `filename` inside `dir_name`,
 * replacing any file of that name. The directory must exist.
 */
void save_to_file(const boost::json::value& data, std::string_view filename,
                  std::string_view dir_name = DIR_NAME);

}  // namespace velmora::tool
