/*
 * Takes a response from its content type to a JSON value in three steps. json_charset accepts only
 * JSON media types and returns a canonical charset name, decode_to_utf8 uses that name to convert
 * the body, and parse_body parses the resulting text. Unsupported types, charsets and non-ASCII
 * bytes in a US-ASCII body end in Error.
 */
#include "velmora/internal/content_type.hpp"

#include <array>

#include "velmora/error.hpp"
#include "velmora/internal/ascii.hpp"
#include "velmora/json.hpp"

namespace velmora::internal {
namespace {

// Expects lowercase input. The size test demands at least one character between prefix and suffix:
// "application/problem+json" passes, while "application/+json", exactly 12 + 5 characters, does
// not.
bool is_json_media_type(std::string_view media_type) {
  constexpr std::string_view kPrefix = "application/";
  constexpr std::string_view kSuffix = "+json";
  if (media_type == "application/json") return true;
  return media_type.size() > kPrefix.size() + kSuffix.size() && media_type.starts_with(kPrefix) &&
         media_type.ends_with(kSuffix);
}

// Shown in messages; the text comes from the server, so it is kept short and
// escaped: a terminal must not act on control bytes from a server.
std::string shown(std::string_view text) {
  // Counts bytes before escaping; one byte can become four characters, so the shown text may reach
  // 320 and the dots.
  constexpr std::size_t kLongest = 80;
  return ascii_escape_unprintable(text.substr(0, kLongest)) + (text.size() > kLongest ? "..." : "");
}

// Compares exactly, so the caller lowercases the name first.
std::string canonical_charset(std::string_view name) {
  struct Alias {
    std::string_view alias;
    std::string_view canonical;
  };
  static constexpr std::array<Alias, 10> kAliases = {{
      {"utf-8", "utf-8"},
      {"utf8", "utf-8"},
      {"us-ascii", "us-ascii"},
      {"ascii", "us-ascii"},
      {"iso-8859-1", "iso-8859-1"},
      {"iso8859-1", "iso-8859-1"},
      {"iso_8859-1", "iso-8859-1"},
      {"latin1", "iso-8859-1"},
      {"latin-1", "iso-8859-1"},
      {"l1", "iso-8859-1"},
  }};
  for (const Alias& alias : kAliases) {
    if (alias.alias == name) return std::string(alias.canonical);
  }
  throw Error("the response uses the unsupported charset '" + shown(name) + "'");
}

}  // namespace

std::string json_charset(std::string_view content_type) {
  const std::size_t semicolon = content_type.find(';');
  const std::string media_type =
      ascii_str_to_lower(strip_ascii_whitespace(content_type.substr(0, semicolon)));
  if (!is_json_media_type(media_type)) {
    if (media_type.empty()) throw Error("the response is not JSON (it has no content type)");
    throw Error("the response is not JSON (content type: " + shown(media_type) + ")");
  }
  // Stays in force when no charset parameter is given.
  std::string charset = "utf-8";
  std::string_view parameters =
      semicolon == std::string_view::npos ? std::string_view() : content_type.substr(semicolon + 1);
  while (!parameters.empty()) {
    const std::size_t end = parameters.find(';');
    const std::string_view parameter = parameters.substr(0, end);
    parameters = end == std::string_view::npos ? std::string_view() : parameters.substr(end + 1);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (ascii_str_to_lower(strip_ascii_whitespace(parameter.substr(0, equals))) != "charset")
      continue;
    std::string_view name = strip_ascii_whitespace(parameter.substr(equals + 1));
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    }
    // The loop goes on, so the last charset wins, and each one named must be supported. Example:
    // charset="Latin1" gives "iso-8859-1".
    charset = canonical_charset(ascii_str_to_lower(name));
  }
  return charset;
}

std::string decode_to_utf8(std::string body, std::string_view charset) {
  if (charset == "us-ascii") {
    for (const char c : body) {
      if (static_cast<unsigned char>(c) > 0x7F) {
        throw Error("the response body is not valid US-ASCII");
      }
    }
    // ASCII bytes are already valid UTF-8.
    return body;
  }
  if (charset == "iso-8859-1") {
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    for (const char c : body) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        out += c;
      } else {
        // Latin-1 byte values equal their code points, so two UTF-8 bytes are enough: 0xE9 gives
        // 0xC3 and 0xA9.
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return out;
  }
  // Any other name, "utf-8" included, leaves the body unchanged.
  return body;
}

boost::json::value parse_body(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // A body that is empty or only JSON white space gives null instead of a parse error.
  if (first == std::string_view::npos) return nullptr;
  return parse_json(text);
}

}  // namespace velmora::internal
