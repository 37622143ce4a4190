// Fuzzes the whole beautify pipeline on any JSON value, as the statistics and
// as the match history: it either fails with an exception or yields a value
// that a second run leaves exactly as it is.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_support.hpp"
#include "tool/clean/beautify.hpp"
#include "velmora/json.hpp"

namespace {

template <class Transform>
void check_second_run_changes_nothing(const boost::json::value& input, Transform transform) {
  boost::json::value once;
  try {
    once = transform(input);
  } catch (const std::exception&) {
    return;
  }
  boost::json::value twice;
  try {
    twice = transform(once);
  } catch (const std::exception& error) {
    velmora::fuzz::require(false, error.what());
  }
  velmora::fuzz::require(velmora::fuzz::same_value(once, twice), "a second run changed the value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  boost::json::value input;
  try {
    input = velmora::parse_json(velmora::fuzz::as_text(data, size));
  } catch (const velmora::JsonError&) {
    return 0;
  }
  check_second_run_changes_nothing(input, velmora::tool::beautify_stats_value);
  check_second_run_changes_nothing(input, velmora::tool::beautify_match_value);
  return 0;
}
