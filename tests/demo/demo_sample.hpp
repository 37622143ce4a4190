// File: the demo's sample matches (data/demo/match_history.json) for the
// demo's tests, read once.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <filesystem>
#include <string>

#include "tests/support/process.hpp"
#include "velmora/json.hpp"

namespace velmora::demo::testing {

/** The demo player's friend, as the demo's play names them. */
inline const std::string kDemoFriend = "Wren#3305172";

/** The matches of the demo's sample match history. */
inline const boost::json::array& sample_matches() {
  static const boost::json::value sample = velmora::parse_json(velmora::testing::read_file(
      std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / "demo" / "match_history.json"));
  return sample.at("data").at("matches").as_array();
}

}  // namespace velmora::demo::testing
