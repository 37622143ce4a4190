/*
 * Builds the player search request in a coroutine; the blocking form runs that same coroutine to
 * its end.
 */
#include "velmora/alt.hpp"

#include <utility>

#include "velmora/internal/path_encoding.hpp"

namespace velmora {

using boost::asio::awaitable;
namespace json = boost::json;

awaitable<json::value> ALT::searchAsync(platforms platform, std::string gamertag) {
  // Resolving comes first, so a refused platform ends the search before sendRequest checks the
  // login.
  const ResolvedPlayer player = helper(platform, gamertag);
  std::string path =
      internal::fill_path(searchUrl, {path_segment(player.platform), player.gamertag});
  co_return co_await sendRequest(std::move(path));
}

json::value ALT::search(platforms platform, std::string gamertag) {
  return run_to_completion(searchAsync(platform, std::move(gamertag)));
}

}  // namespace velmora
