// File: ALT, the endpoint group for the player search (facade member Misc).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>

#include "velmora/common.hpp"
#include "velmora/export.hpp"
#include "velmora/platforms.hpp"

namespace velmora {

/** The player search. */
class VELMORA_EXPORT ALT : public Common {
 public:
  static constexpr std::string_view searchUrl = "/crm/cod/v2/platform/%s/username/%s/search";

  /**
   * Looks a gamertag up on a platform. The platform is resolved first
   * (Activision searches "uno"; Steam throws InvalidPlatform, also before a
   * login), then the request goes through the pipeline (NotLoggedIn before a
   * successful login). Returns the response record.
   */
  boost::asio::awaitable<boost::json::value> searchAsync(platforms platform, std::string gamertag);
  boost::json::value search(platforms platform, std::string gamertag);
};

}  // namespace velmora
