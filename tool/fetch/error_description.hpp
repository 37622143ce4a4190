// File: the line a fetch prints for a data set that came back as an error.
#pragma once

#include <boost/json/value.hpp>
#include <string>
#include <string_view>

namespace velmora::tool {

/**
 * What an error record says, in words, for its line on standard error: the
 * time-out's message with the advice to run again later, the HTTP error
 * status's reason phrase (with the wait a rate limit asked for when it was
 * too long to wait out, and the same advice), or the API's own message. A "Not Found" for a data
 * set whose request names the player (`names_the_player`) adds a hint to
 * check the name and its #number. What the server sent is escaped for the
 * terminal.
 */
std::string describe_error_record(const boost::json::value& record, bool names_the_player);

/**
 * An HTTP status for a message: `HTTP status 502 "Bad Gateway"`, or
 * `HTTP status 420` when the status line had no reason phrase. The phrase is
 * escaped for the terminal.
 */
std::string http_status_text(unsigned status, std::string_view reason);

}  // namespace velmora::tool
