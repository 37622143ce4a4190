// Fuzzes the match-label walk on any JSON value with small weapon and perk
// documents: it either fails with velmora::Error or fills the value so that a
// second walk changes nothing.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/match_labels.hpp"
#include "velmora/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const boost::json::value weapons =
      velmora::parse_json(R"({"iw8_ar_mike4":"M4A1","iw8_pi_papa320":"M19","":"empty"})");
  static const boost::json::value perks =
      velmora::parse_json(R"({"specialty_ghost":"Ghost","specialty_eod":"E.O.D."})");
  boost::json::value value;
  try {
    value = velmora::parse_json(velmora::fuzz::as_text(data, size));
  } catch (const velmora::JsonError&) {
    return 0;
  }
  try {
    velmora::internal::fill_match_labels(value, weapons, perks);
  } catch (const velmora::Error&) {
    return 0;
  }
  boost::json::value again = value;
  try {
    velmora::internal::fill_match_labels(again, weapons, perks);
  } catch (const velmora::Error& error) {
    velmora::fuzz::require(false, error.what());
  }
  velmora::fuzz::require(velmora::fuzz::same_value(value, again),
                         "a second walk changed the value");
  return 0;
}
