// File: SHOP, the endpoint group for the shop (facade member Shop).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string_view>

#include "velmora/common.hpp"
#include "velmora/export.hpp"
#include "velmora/platforms.hpp"

namespace velmora {

/**
 * The shop's catalogue. The game's and the platform's own path segments are
 * used as they are: the platform is not resolved, so Activision stays "acti"
 * and Steam is accepted. Every operation returns the response record of the
 * request pipeline and throws NotLoggedIn before a successful login.
 */
class VELMORA_EXPORT SHOP : public Common {
 public:
  static constexpr std::string_view purchasableItemsUrl =
      "/inventory/v1/title/%s/platform/uno/purchasable/public/en";
  static constexpr std::string_view bundleInformationUrl = "/inventory/v1/title/%s/bundle/%d/en";
  static constexpr std::string_view battlePassLootUrl =
      "/loot/title/%s/platform/%s/list/loot_season_%d/en";

  /** The items on sale for a title. */
  boost::asio::awaitable<boost::json::value> purchasableItemsAsync(games game);
  boost::json::value purchasableItems(games game);

  /** One bundle of a title. */
  boost::asio::awaitable<boost::json::value> bundleInformationAsync(games game,
                                                                    std::int64_t bundleId);
  boost::json::value bundleInformation(games game, std::int64_t bundleId);

  /** The battle pass loot of a season, e.g. (ModernWarfare, Activision, 4). */
  boost::asio::awaitable<boost::json::value> battlePassLootAsync(games game, platforms platform,
                                                                 std::int64_t season);
  boost::json::value battlePassLoot(games game, platforms platform, std::int64_t season);
};

}  // namespace velmora
