// File: telling the API's answers apart once they are saved in files.
//
// Every data file the fetch driver saves holds a response record: an object
// whose "status" is "success" with the data, or an error record (the API's own
// error, or the tool's record of an HTTP error status or a time-out) whose
// "data" says what went wrong. The file commands must not mistake an error
// record for data and report success on it.
#pragma once

#include <boost/json/value.hpp>
#include <filesystem>
#include <string>

namespace velmora::tool {

/** Whether `record` is an object whose "status" is the text "success". */
bool is_success_record(const boost::json::value& record);

/** Whether `record` is an object with a "status" that is not "success". */
bool is_error_record(const boost::json::value& record);

/**
 * What an error record says went wrong, ready for the terminal: its
 * "data"."message" when that is a text, else its "status" written as JSON;
 * bytes outside printable ASCII are escaped (the text came from a server).
 */
std::string error_record_message(const boost::json::value& record);

/**
 * Throws std::runtime_error when `document`, read from `file`, is an error
 * record: "FILE holds an error record (MESSAGE) instead of WHAT; fetch it again".
 */
void refuse_error_record(const boost::json::value& document, const std::filesystem::path& file,
                         std::string_view what);

}  // namespace velmora::tool
