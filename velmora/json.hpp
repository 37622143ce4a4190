// File: reading JSON text into boost::json::value, and the look-ups that read
// such values where anything may be missing or of another kind.
//
// The one reader of the library and the tool. It keeps what the data says:
// member order, integers apart from reals (a number written without fraction or
// exponent is an integer), NaN, Infinity and -Infinity as reals, and for a key
// that an object repeats, the last value at the position of the first. Texts
// must be valid UTF-8, and escapes must name characters (a surrogate escape
// only as half of a pair). Malformed input raises JsonError naming the line and
// column; nesting deeper than kMaxJsonDepth and texts longer than
// kMaxJsonTextBytes are refused the same way.
#pragma once

#include "velmora/export.hpp"

// A caller that has a value from the library can also write it out (boost::json::serialize).
#include <boost/json/serialize.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velmora/error.hpp"

namespace velmora {

/**
 * The deepest nesting of arrays and objects that parse_json accepts. Real
 * answers nest fewer than 20 levels; the bound keeps the reader off the end of
 * the stack and bounds what the written form (four spaces of indentation per
 * level) can grow to against its input.
 */
inline constexpr std::size_t kMaxJsonDepth = 64;

/**
 * The longest string or key parse_json accepts, in bytes: 4 GiB less one, as
 * the underlying reader counts lengths in 32 bits. A longer one is refused,
 * never cut.
 */
inline constexpr std::uint64_t kMaxJsonTextBytes = 0xFFFFFFFF;

/**
 * Whether a string or key whose written form, quotes included, lies within
 * `written_bytes` of input is sure to be no longer than kMaxJsonTextBytes once
 * read (escapes only ever shorten a text). parse_json refuses the others.
 */
constexpr bool json_text_fits(std::uint64_t written_bytes) {
  return written_bytes <= kMaxJsonTextBytes + 2;
}

/**
 * Parses one JSON document (surrounding white space allowed) into `storage`
 * (the default memory resource when null).
 * Throws JsonError, e.g. "invalid JSON at line 3, column 7: missing a comma or '}'".
 */
VELMORA_EXPORT boost::json::value parse_json(std::string_view text,
                                             boost::json::storage_ptr storage = {});

/**
 * The number a JSON value holds, as a double: integers and reals alike; empty
 * for no value (null pointer) and for every other kind (texts, booleans,
 * null). A real may be NaN or infinite, as parse_json accepts them.
 */
VELMORA_EXPORT std::optional<double> number_of(const boost::json::value* value);

/**
 * The member `key` of `value` when it is an object that has one; null for no
 * value (null pointer), every other kind and an object without it. Look-ups
 * chain: member_of(member_of(&match, "player"), "username").
 */
VELMORA_EXPORT const boost::json::value* member_of(const boost::json::value* value,
                                                   std::string_view key);

}  // namespace velmora
