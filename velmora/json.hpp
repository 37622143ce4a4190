// File: reading JSON text into boost::json::value.
//
// The one reader of the library and the tool. It keeps what the data says:
// member order, integers apart from reals (a number written without fraction or
// exponent is an integer), NaN, Infinity and -Infinity as reals, and for a key
// that an object repeats, the last value at the position of the first. Texts
// must be valid UTF-8. Malformed input raises JsonError naming the line and
// column; nesting deeper than kMaxJsonDepth is refused the same way instead of
// exhausting the stack.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <string_view>

#include "velmora/error.hpp"

namespace velmora {

/** The deepest nesting of arrays and objects that parse_json accepts. */
inline constexpr std::size_t kMaxJsonDepth = 1000;

/**
 * Parses one JSON document (surrounding white space allowed).
 * Throws JsonError, e.g. "invalid JSON at line 3, column 7: missing a comma or '}'".
 */
boost::json::value parse_json(std::string_view text);

}  // namespace velmora
