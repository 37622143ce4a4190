// File: SHOP, the endpoint group for the shop (facade member Shop).
//
// Its operations arrive with the account, shop and search endpoints; until
// then the group exists so that the facade has all its members.
#pragma once

#include "velmora/common.hpp"

namespace velmora {

/** The endpoint group for the shop (facade member Shop). */
class SHOP : public Common {};

}  // namespace velmora
