// Fuzzes the placement of outside values into request paths: an encoded
// gamertag or cookie stays within one path segment (no "/", "?", "#", blank,
// control or non-ASCII byte, no "." or ".." segment), a gamertag decodes back
// to itself, and a cookie is refused for the Cookie header exactly when it
// holds a control character or ";".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/path_encoding.hpp"

namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool stays_in_one_segment(std::string_view segment) {
  if (segment == "." || segment == "..") return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto byte = static_cast<unsigned char>(segment[i]);
    if (byte <= 0x20 || byte >= 0x7F || byte == '/' || byte == '?' || byte == '#') return false;
    if (byte == '%' && (i + 2 >= segment.size() || !is_hex_digit(segment[i + 1]) ||
                        !is_hex_digit(segment[i + 2]))) {
      return false;
    }
  }
  return true;
}

int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::require;
  const std::string_view text = velmora::fuzz::as_text(data, size);

  const std::string gamertag = velmora::internal::encode_gamertag(text);
  require(stays_in_one_segment(gamertag), "a gamertag leaves its segment");
  require(percent_decoded(gamertag) == text, "a gamertag does not decode to itself");

  const std::string cookie = velmora::internal::encode_cookie_segment(text);
  require(stays_in_one_segment(cookie), "a cookie leaves its segment");

  bool breaks_header = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    breaks_header = breaks_header || byte < 0x20 || byte == 0x7F || c == ';';
  }
  try {
    velmora::internal::check_session_cookie(text);
    require(!breaks_header, "a cookie that breaks the header was accepted");
  } catch (const velmora::Error&) {
    require(breaks_header, "a cookie that fits the header was refused");
  }
  return 0;
}
