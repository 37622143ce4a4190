// File: a player's lifetime statistics as one fetch saw them.
//
// Every successful statistics fetch leaves one snapshot in the archive, so the
// report shows each player their own lifetime figures (never those of whoever
// stats/stats.json belongs to now) and, with two or more snapshots, how they
// changed between runs.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <string>

namespace velmora::tool {

struct LifetimeSnapshot {
  /** When the statistics were fetched, epoch seconds (UTC). */
  std::int64_t taken_at = 0;
  /** The statistics answer's "username" ("Kestrel#4820175"), empty when absent. */
  std::string username;
  /**
   * The answer's data.lifetime object as the API sent it ({"all": ...,
   * "mode": ..., "itemData": ...}); null when the answer had none.
   */
  boost::json::value lifetime;
  /**
   * The statistics the snapshot is of, as the API's paths name them: the
   * title ("mw") and the mode type ("mp"; "wz" for Warzone). Snapshots of
   * earlier versions are Modern Warfare multiplayer.
   */
  std::string title = "mw";
  std::string mode_type = "mp";
};

}  // namespace velmora::tool
