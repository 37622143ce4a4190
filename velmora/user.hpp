// File: USER, the endpoint group for the logged-in player's own account (facade member Me).
//
// Its operations arrive with the account, shop and search endpoints; until
// then the group exists so that the facade has all its members.
#pragma once

#include "velmora/common.hpp"

namespace velmora {

/** The endpoint group for the logged-in player's own account (facade member Me). */
class USER : public Common {};

}  // namespace velmora
