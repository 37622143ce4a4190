// File: locale-free ASCII helpers.
//
// Protocol texts (header fields, cookie attributes, media types, host names)
// and the tool's own files compare and trim by ASCII rules alone. The <cctype>
// functions follow the C library's locale and take int, so a plain char
// holding a byte above 127 is undefined behaviour there; these take char and
// never look at a locale.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

/** Whether `c` is an ASCII white-space character: space, \t, \n, \v, \f or \r. */
constexpr bool ascii_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** `c` with A to Z turned into a to z; every other byte unchanged. */
constexpr char ascii_to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/** `text` with A to Z turned into a to z. */
inline std::string ascii_str_to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_to_lower(c);
  return out;
}

/** Whether `a` and `b` are equal when ASCII letters are compared without case. */
constexpr bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_to_lower(a[i]) != ascii_to_lower(b[i])) return false;
  }
  return true;
}

/**
 * `text` as it may be shown on a terminal: every byte outside printable ASCII,
 * and the backslash, written as \xNN (lowercase hex), so that no control
 * sequence in a text from elsewhere (a server's answer) acts on the terminal.
 * Example: "a\x1b[2Jb" gives the 11 characters a\x1b[2Jb.
 */
inline std::string ascii_escape_unprintable(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

/** `text` without leading and trailing ASCII white space. */
constexpr std::string_view strip_ascii_whitespace(std::string_view text) {
  while (!text.empty() && ascii_is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace velmora
