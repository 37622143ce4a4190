/*
 * Makes a string fit to show on a terminal in one pass from left to right. ASCII bytes are decided
 * on the spot; for a higher byte utf8_length tells whether a valid character starts there, and how
 * long it is. Valid characters are copied whole, while controls, the backslash and invalid bytes
 * go through escape_byte.
 */
#include "tool/cli/terminal_text.hpp"

#include <cstddef>
#include <cstdint>

namespace velmora::tool {
namespace {

// The parameter is unsigned so that both halves index kHex from 0 to 15: 0x9b gives 9 and b.
void escape_byte(unsigned char byte, std::string& out) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The length of the valid UTF-8 character that starts `text`, or 0 when its
// first byte starts none.
std::size_t utf8_length(std::string_view text) {
  // Reads the first byte unchecked, so `text` must not be empty.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so the ranges
  // leave them out. Two-byte characters therefore need no overlong check below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, which fits in one byte and so is overlong; ED A0 80 decodes to the
  // surrogate 0xD800.
  const bool overlong =
      (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || surrogate || code_point > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F || lead == '\\') {
        escape_byte(lead, out);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(text.substr(i));
    // C2 80 to C2 9F are the C1 controls: as active on some terminals as C0.
    const bool c1_control =
        length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    // An invalid start costs one byte only, so C3 followed by "A" gives \xc3 and then a plain A. A
    // C1 control is escaped as both its bytes.
    if (length == 0 || c1_control) {
      const std::size_t escaped = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < escaped; ++k)
        escape_byte(static_cast<unsigned char>(text[i + k]), out);
      i += escaped;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace velmora::tool
