/*
 * Builds the request path for each shop operation from a URL template and awaits sendRequest() for
 * the answer. Each blocking form runs its Async counterpart to completion, so both share one path
 * and one set of checks.
 */
#include "velmora/shop.hpp"

#include <utility>

#include "velmora/internal/path_encoding.hpp"

namespace velmora {

using boost::asio::awaitable;
using internal::fill_path;
namespace json = boost::json;

awaitable<json::value> SHOP::purchasableItemsAsync(games game) {
  // path_segment() throws for a value outside the enumeration, before sendRequest() is reached.
  std::string path = fill_path(purchasableItemsUrl, {path_segment(game)});
  co_return co_await sendRequest(std::move(path));
}

json::value SHOP::purchasableItems(games game) {
  return run_to_completion(purchasableItemsAsync(game));
}

awaitable<json::value> SHOP::bundleInformationAsync(games game, std::int64_t bundleId) {
  std::string path = fill_path(bundleInformationUrl, {path_segment(game), bundleId});
  co_return co_await sendRequest(std::move(path));
}

json::value SHOP::bundleInformation(games game, std::int64_t bundleId) {
  return run_to_completion(bundleInformationAsync(game, bundleId));
}

awaitable<json::value> SHOP::battlePassLootAsync(games game, platforms platform,
                                                 std::int64_t season) {
  // Arguments fill the placeholders from left to right: ModernWarfare, Activision and 4 give
  // "/loot/title/mw/platform/acti/list/loot_season_4/en".
  std::string path =
      fill_path(battlePassLootUrl, {path_segment(game), path_segment(platform), season});
  co_return co_await sendRequest(std::move(path));
}

json::value SHOP::battlePassLoot(games game, platforms platform, std::int64_t season) {
  return run_to_completion(battlePassLootAsync(game, platform, season));
}

}  // namespace velmora
