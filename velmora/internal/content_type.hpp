// File: turning a response body into JSON by its content type.
//
// The API and the mapping host answer with JSON; anything else (an HTML error
// page from a proxy, for instance) is refused by its content type before the
// body is read. The body is decoded with the charset that the content type
// names, UTF-8 when it names none, and a body of white space only means null.
#pragma once

#include <boost/json/value.hpp>
#include <string>
#include <string_view>

namespace velmora::internal {

/**
 * Checks that a Content-Type field names JSON (application/json, or a subtype
 * application/...+json; case-insensitive) and returns the canonical name of its
 * charset: "utf-8" (also when none is named), "us-ascii" or "iso-8859-1".
 * Throws velmora::Error when the type is not JSON or the charset is another.
 */
std::string json_charset(std::string_view content_type);

/**
 * Converts a body in one of the charsets json_charset returns to UTF-8. Throws
 * velmora::Error for a byte that the charset does not allow (non-ASCII in
 * US-ASCII); UTF-8 is checked by the JSON reader.
 */
std::string decode_to_utf8(std::string body, std::string_view charset);

/**
 * Parses a decoded body: nothing but JSON white space gives null, anything else
 * must be one JSON document (velmora::JsonError otherwise).
 */
boost::json::value parse_body(std::string_view text);

}  // namespace velmora::internal
