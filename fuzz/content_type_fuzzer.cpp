// Fuzzes the content-type check and the body decoding: the input up to the
// first line break is the Content-Type field, the rest the body. A field is
// either accepted with one of the three charsets or refused with a message
// that shows the server's bytes escaped (printable ASCII only); a decoded body
// is valid UTF-8 and reads as JSON or fails with JsonError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/content_type.hpp"

namespace {

bool printable_ascii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Well-formed UTF-8 without surrogates or overlong forms.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::require;
  const std::string_view input = velmora::fuzz::as_text(data, size);
  const std::size_t line_break = input.find('\n');
  const std::string_view field = input.substr(0, line_break);
  const std::string body(line_break == std::string_view::npos ? std::string_view()
                                                              : input.substr(line_break + 1));
  std::string charset;
  try {
    charset = velmora::internal::json_charset(field);
  } catch (const velmora::Error& error) {
    require(printable_ascii(error.what()), "a message shows the server's bytes raw");
    return 0;
  }
  require(charset == "utf-8" || charset == "us-ascii" || charset == "iso-8859-1",
          "an unknown charset was accepted");
  std::string text;
  try {
    text = velmora::internal::decode_to_utf8(body, charset);
  } catch (const velmora::Error&) {
    require(charset == "us-ascii", "only US-ASCII refuses bytes");
    return 0;
  }
  if (charset != "utf-8") require(valid_utf8(text), "a decoded body is not UTF-8");
  try {
    velmora::internal::parse_body(text);
  } catch (const velmora::JsonError&) {
  }
  return 0;
}
