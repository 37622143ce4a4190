/*
 * Encodes text for URL path segments, vets a cookie for use in a header, and fills path templates.
 * The two encoders differ in what they let through: encode_gamertag keeps only unreserved
 * characters, while encode_cookie_segment also keeps the other pchar characters and existing
 * escapes. fill_path inserts text unchanged, so a value that needs encoding must go through an
 * encoder first. Encoding a cookie does not include check_session_cookie; ";" passes the encoder
 * but is refused by the check.
 */
#include "velmora/internal/path_encoding.hpp"

#include <stdexcept>

#include "velmora/error.hpp"

namespace velmora::internal {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Explicit ranges keep the result independent of the C locale and well defined for negative char
// values, unlike std::isalnum.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_unreserved(char c) {
  return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// RFC 3986 pchar without "%": unreserved, sub-delims, ":" and "@".
bool is_plain_pchar(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
      return true;
    default:
      return is_unreserved(c);
  }
}

void append_escaped(std::string& out, char c) {
  // Where char is signed, a byte above 0x7F would give a negative index without this cast. Byte
  // 0xC3 splits into 12 and 3 and becomes "%C3".
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// "." and ".." are removed or climb a level when a server normalizes the path.
bool is_dot_segment(std::string_view segment) { return segment == "." || segment == ".."; }

// Only the length is used, so the caller must already know that the segment holds nothing but
// dots: ".." gives "%2E%2E".
std::string encoded_dots(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) out += "%2E";
  return out;
}

}  // namespace

std::string encode_gamertag(std::string_view gamertag) {
  // Tested first because the dot is unreserved and the loop below would leave ".." as it is.
  if (is_dot_segment(gamertag)) return encoded_dots(gamertag);
  std::string out;
  out.reserve(gamertag.size() + 8);
  for (const char c : gamertag) {
    if (is_unreserved(c)) {
      out += c;
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

std::string encode_cookie_segment(std::string_view cookie) {
  if (is_dot_segment(cookie)) return encoded_dots(cookie);
  std::string out;
  out.reserve(cookie.size());
  for (std::size_t i = 0; i < cookie.size(); ++i) {
    const char c = cookie[i];
    // Both digits must lie within the cookie: "%2F" is kept, while "%zz" becomes "%25zz" and a
    // final "%2" becomes "%252". The digits of a kept escape are copied by the next two rounds as
    // plain characters.
    const bool is_escape = c == '%' && i + 2 < cookie.size() && is_hex_digit(cookie[i + 1]) &&
                           is_hex_digit(cookie[i + 2]);
    if (is_plain_pchar(c) || is_escape) {
      out += c;
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

void check_session_cookie(std::string_view cookie) {
  for (const char c : cookie) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and get refused as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      throw Error("the session cookie contains a control character and cannot be sent");
    }
    if (c == ';') throw Error("the session cookie contains ';' and cannot be sent");
  }
}

std::string fill_path(std::string_view pattern, std::initializer_list<PathArgument> arguments) {
  std::string out;
  out.reserve(pattern.size() + 64);
  const PathArgument* next = arguments.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A "%" at the very end has no kind letter after it and is copied as text.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    // Steps over the kind letter and uses up one argument: "a/%s/%d" with "x" and 7 gives "a/x/7".
    // There is no escape for a literal percent sign, so "%%" throws.
    const char kind = pattern[++i];
    // Must come before the argument is read, as next may not be dereferenced at the end.
    if (next == arguments.end()) throw std::logic_error("path template lacks an argument");
    if (kind == 's' && std::holds_alternative<std::string_view>(*next)) {
      out += std::get<std::string_view>(*next);
    } else if (kind == 'd' && std::holds_alternative<std::int64_t>(*next)) {
      out += std::to_string(std::get<std::int64_t>(*next));
    } else if (kind == 'd' && std::holds_alternative<std::uint64_t>(*next)) {
      out += std::to_string(std::get<std::uint64_t>(*next));
    } else {
      throw std::logic_error("path template argument of the wrong kind");
    }
    ++next;
  }
  if (next != arguments.end()) throw std::logic_error("path template has too many arguments");
  return out;
}

}  // namespace velmora::internal
