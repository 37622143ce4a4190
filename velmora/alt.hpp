// File: ALT, the endpoint group for the player search (facade member Misc).
//
// Its operations arrive with the account, shop and search endpoints; until
// then the group exists so that the facade has all its members.
#pragma once

#include "velmora/common.hpp"

namespace velmora {

/** The endpoint group for the player search (facade member Misc). */
class ALT : public Common {};

}  // namespace velmora
