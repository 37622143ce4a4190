// File: response records once they are saved in files.
//
// Every data file the fetch driver saves holds a response record: the API's
// answer with its data, or an error record (see velmora/response_record.hpp).
// A file command must not mistake an error record for data and report success
// on it, and a fetch must not write an error record over a file with data.
#pragma once

#include <boost/json/value.hpp>
#include <filesystem>
#include <string_view>

namespace velmora::tool {

/**
 * Whether the file at `path` holds a success record; a missing, unreadable or
 * malformed file does not.
 */
bool file_holds_success_record(const std::filesystem::path& path);

/**
 * Throws std::runtime_error when `document`, read from `file`, is an error
 * record: "FILE holds an error record (MESSAGE) instead of WHAT; fetch it again".
 */
void refuse_error_record(const boost::json::value& document, const std::filesystem::path& file,
                         std::string_view what);

}  // namespace velmora::tool
