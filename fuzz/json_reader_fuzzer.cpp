// Fuzzes the JSON reader: any text is either refused with JsonError or read
// into a value that the file writer writes and the reader reads back as the
// same value.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.hpp"
#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::require;
  boost::json::value value;
  try {
    value = velmora::parse_json(velmora::fuzz::as_text(data, size));
  } catch (const velmora::JsonError&) {
    return 0;
  }
  const std::string written = velmora::tool::format_json(value, "\n");
  boost::json::value read_back;
  try {
    read_back = velmora::parse_json(written);
  } catch (const velmora::JsonError& error) {
    require(false, error.what());
  }
  require(velmora::fuzz::same_value(value, read_back), "the value read back differs");
  require(velmora::tool::format_json(read_back, "\n") == written, "the second writing differs");
  return 0;
}
