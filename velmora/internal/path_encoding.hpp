// File: safe placement of outside values into request paths.
//
// Gamertags and the session cookie travel inside endpoint paths. Whatever they
// hold, each must stay inside its own path segment: it may add no segment (no
// "/", no "." or ".." segment that a server would fold away), no query and no
// fragment. The cookie also travels in the Cookie header, where a control
// character or ";" would add headers or cookies, so such a cookie is refused.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::internal {

/**
 * Percent-encodes a gamertag for its path segment: the UTF-8 bytes of ASCII
 * letters and digits, "_", ".", "-" and "~" stay, every other byte (the slash
 * included) becomes "%" and two uppercase hexadecimal digits. A name made of
 * dots only ("." or "..") has its dots encoded as %2E.
 * Example: "Name#1234567" -> "Name%231234567".
 */
std::string encode_gamertag(std::string_view gamertag);

/**
 * Prepares the session cookie for its path segment: it is kept as it is except
 * for the characters that cannot stand in a path segment (the slash, "?", "#",
 * space, control characters, non-ASCII bytes, a "%" that starts no escape, and
 * the other characters outside RFC 3986's pchar), which are percent-encoded.
 * A cookie made of dots only has its dots encoded.
 */
std::string encode_cookie_segment(std::string_view cookie);

/**
 * Throws velmora::Error when the cookie cannot be sent in a Cookie header (it
 * holds a control character, CR and LF included, or ";"). The message never
 * contains the cookie.
 */
void check_session_cookie(std::string_view cookie);

/** One argument of fill_path: text for %s, an integer for %d. */
using PathArgument = std::variant<std::string_view, std::int64_t, std::uint64_t>;

/**
 * Fills a path template by position: each %s takes a text unchanged, each %d
 * an integer in plain decimal. Throws std::logic_error when the arguments do
 * not match the template.
 */
std::string fill_path(std::string_view pattern, std::initializer_list<PathArgument> arguments);

}  // namespace velmora::internal
