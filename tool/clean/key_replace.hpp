// File: replacing the game's identifiers in a JSON document by display names.
//
// Every key and every text of the statistics and match files goes through the
// display-name table (velmora/internal/replacements.hpp). Several identifiers share one
// name, so members of one object can collapse into one; numbers, booleans and
// null never change.
#pragma once

#include <boost/json/value.hpp>
#include <string_view>

namespace velmora::tool {

/**
 * Returns a new value in which every object key and every text, at any depth,
 * is looked up. `obj` is taken by value, so the caller's value does not change;
 * pass it with std::move when it is no longer needed, and its texts move into
 * the result instead of being copied. Members keep their order; when several
 * keys of one object look up to the same name, the result holds one member
 * under that name at the position of the first of them, with the value of the
 * last. Arrays keep their order.
 *
 * Example: {"br_87": 1, "war": "mp_donetsk", "br_brsolo": 2} gives
 * {"BR Solos": 2, "Team Deathmatch": "Verdansk"}.
 */
boost::json::value recursive_key_replace(boost::json::value obj);

}  // namespace velmora::tool
