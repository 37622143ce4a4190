// File: the three mapping documents that fill match labels.
//
// Read once per process and kept in the session: by default the copies
// compiled into the library (data/mappings/ at build time); with
// VELMORA_MAPPINGS_URL set, fetched from that folder, and then each member
// holds what its fetch returned: the parsed document, or the transport error
// record when the host answered with an HTTP error status or timed out.
#pragma once

#include <boost/json/value.hpp>

#include "velmora/export.hpp"

namespace velmora {

/** The documents in the order they are fetched: weapons, modes, perks. */
struct VELMORA_EXPORT MappingDocuments {
  /** "weapon-ids.json": weapon identifier to display label. */
  boost::json::value weapons;
  /** "game-modes.json": mode identifier to display label; kept, not consulted. */
  boost::json::value modes;
  /** "perks.json": perk identifier to display label. */
  boost::json::value perks;
};

}  // namespace velmora
