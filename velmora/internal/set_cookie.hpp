// File: reading the Set-Cookie header fields of a response.
//
// The session keeps cookies by name and value only (every cookie goes to every
// API request), so of a Set-Cookie field only the pair and its life matter: a
// cookie that arrives already expired, through Max-Age or Expires, is a deletion
// and is ignored. Dates are read with the tolerant cookie-date algorithm of
// RFC 6265, which covers the RFC 1123, RFC 850 and asctime forms servers send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::internal {

/** The pair a Set-Cookie field sets, and whether it arrived already expired. */
struct SetCookie {
  std::string name;
  std::string value;
  bool expired = false;
};

/**
 * Parses one Set-Cookie field value as seen at `now_seconds` (epoch seconds).
 * Returns nothing for a field that sets no cookie (no "=", or an empty name).
 * Max-Age wins over Expires; Max-Age of zero or less, or an Expires moment not
 * after `now_seconds`, make the cookie expired. Attributes that cannot be read
 * are ignored.
 */
std::optional<SetCookie> parse_set_cookie(std::string_view field, std::int64_t now_seconds);

/**
 * Reads a cookie date ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94
 * 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", ...) as epoch seconds (UTC), or
 * nothing when the text holds no valid date.
 */
std::optional<std::int64_t> parse_cookie_date(std::string_view text);

}  // namespace velmora::internal
