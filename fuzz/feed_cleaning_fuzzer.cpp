// Fuzzes the feed cleaner: it never grows a text with LF line endings, removes
// nothing from a text without fragments but line breaks, and keeps a valid
// JSON document valid.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "tool/clean/feed_cleaning.hpp"
#include "velmora/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::require;
  const std::string_view text = velmora::fuzz::as_text(data, size);
  const std::string cleaned = velmora::tool::clean_feed_text(text, "\n");
  require(cleaned.size() <= text.size(), "cleaning made the text longer");
  require(velmora::tool::clean_feed_text(text, "\r\n").size() >= cleaned.size(),
          "CR LF line endings made the text shorter");
  if (text.find_first_of("&-\r") == std::string_view::npos &&
      text.find("username") == std::string_view::npos) {
    require(cleaned == text, "a text without fragments changed");
  }
  bool valid = true;
  try {
    velmora::parse_json(text);
  } catch (const velmora::JsonError&) {
    valid = false;
  }
  if (valid) {
    try {
      velmora::parse_json(cleaned);
    } catch (const velmora::JsonError& error) {
      require(false, error.what());
    }
  }
  return 0;
}
