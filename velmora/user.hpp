// File: USER, the endpoint group for the logged-in player's own account (facade member Me).
//
// The API needs the player's own platform and gamertag for most account
// paths. Given as arguments, they are used as they are. Otherwise a facade's
// group learns them from "userInfo.json" in the working directory, a file the
// user writes once (read anew by every operation that needs it, so an edit
// takes effect at the next call); a velmora::Client's group takes the first
// of the logged-in identities instead, asked once after each login.
//
// "userInfo.json":
//   {"userInfo": {"userName": "Name"},
//    "identities": [{"provider": "battle", "username": "Name#1234567", "accountID": 42}]}
// "identities" may be left out (no identities). Other members are ignored.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "velmora/common.hpp"
#include "velmora/export.hpp"
#include "velmora/platforms.hpp"

namespace velmora {

/** The first identity of "userInfo.json", ready for a path. */
struct VELMORA_EXPORT AccountIdentity {
  /** The identity's "provider" as the file gives it, e.g. "battle". */
  std::string platform;
  /** The identity's "username", percent-encoded like any gamertag. */
  std::string gamertag;
};

/**
 * Every network operation returns the response record of the request
 * pipeline. Those that use the player's platform and gamertag (friendFeed,
 * codPoints, connectedAccounts, settings) need "userInfo.json" and a first
 * identity in it; eventFeed and loggedInIdentities put the session cookie into
 * the path instead. All throw NotLoggedIn before a successful login.
 */
class VELMORA_EXPORT USER : public Common {
 public:
  /** The file that names the player's own identities, in the working directory. */
  static constexpr std::string_view userInfoFile = "userInfo.json";

  static constexpr std::string_view friendFeedUrl =
      "/userfeed/v1/friendFeed/platform/%s/gamer/%s/friendFeedEvents/en";
  static constexpr std::string_view eventFeedUrl = "/userfeed/v1/friendFeed/rendered/en/%s";
  static constexpr std::string_view loggedInIdentitiesUrl = "/crm/cod/v2/identities/%s";
  static constexpr std::string_view codPointsUrl =
      "/inventory/v1/title/mw/platform/%s/gamer/%s/currency";
  static constexpr std::string_view connectedAccountsUrl =
      "/crm/cod/v2/accounts/platform/%s/gamer/%s";
  static constexpr std::string_view settingsUrl = "/preferences/v1/platform/%s/gamer/%s/list";

  /** The friend feed of the player's first identity. */
  boost::asio::awaitable<boost::json::value> friendFeedAsync();
  boost::json::value friendFeed();
  /**
   * The friend feed of the account `gamertag` on `platform` (Activision is
   * asked as "uno"; Steam throws InvalidPlatform). Likewise the other account
   * calls below that take a platform and a gamertag.
   */
  boost::asio::awaitable<boost::json::value> friendFeedAsync(platforms platform,
                                                             std::string gamertag);
  boost::json::value friendFeed(platforms platform, std::string gamertag);

  /**
   * The rendered event feed. Before any login attempt there is no session
   * cookie for the path, and it throws std::out_of_range without sending.
   */
  boost::asio::awaitable<boost::json::value> eventFeedAsync();
  boost::json::value eventFeed();

  /** The identities of the session cookie; std::out_of_range before any login attempt. */
  boost::asio::awaitable<boost::json::value> loggedInIdentitiesAsync();
  boost::json::value loggedInIdentities();

  /** The COD Point balance of the player's first identity. */
  boost::asio::awaitable<boost::json::value> codPointsAsync();
  boost::json::value codPoints();
  boost::asio::awaitable<boost::json::value> codPointsAsync(platforms platform,
                                                            std::string gamertag);
  boost::json::value codPoints(platforms platform, std::string gamertag);

  /** The accounts connected to the player's first identity. */
  boost::asio::awaitable<boost::json::value> connectedAccountsAsync();
  boost::json::value connectedAccounts();
  boost::asio::awaitable<boost::json::value> connectedAccountsAsync(platforms platform,
                                                                    std::string gamertag);
  boost::json::value connectedAccounts(platforms platform, std::string gamertag);

  /** The account settings of the player's first identity. */
  boost::asio::awaitable<boost::json::value> settingsAsync();
  boost::json::value settings();
  boost::asio::awaitable<boost::json::value> settingsAsync(platforms platform,
                                                           std::string gamertag);
  boost::json::value settings(platforms platform, std::string gamertag);

  /**
   * The account summary of "userInfo.json", sending nothing:
   *   {"userName": ..., "identities": [{"platform": provider, "gamertag": username,
   *                                     "accountID": accountID}, ...]}
   * Throws NotLoggedIn before a successful login (the file is not read), the
   * reader's error when the file cannot be read or is no valid JSON, and
   * velmora::Error when a member has the wrong type. A missing member writes
   * the line "Error: A required field is missing in the data. Details: 'name'"
   * to `report` and throws MissingMember naming it.
   */
  static boost::json::value info(std::ostream& report);

  /** info(report) reporting on standard output, as the facade's account calls do. */
  static boost::json::value info();

  /**
   * The first identity of info(). Throws std::out_of_range when the file lists
   * no identity, and whatever info() throws.
   */
  static AccountIdentity priv();

 private:
  // An account path for the player's own identity: the file's first for a
  // facade, the first logged-in identity for a velmora::Client.
  boost::asio::awaitable<std::string> own_account_path(std::string_view pattern);
  // An account path for the identity given.
  static std::string account_path(std::string_view pattern, platforms platform,
                                  std::string_view gamertag);
  // A path that ends in the session cookie of this group's session.
  std::string cookie_path(std::string_view pattern);
  // The platform and username of the first logged-in identity, asked for once
  // per login of a velmora::Client.
  boost::asio::awaitable<std::pair<std::string, std::string>> logged_in_identity();
};

}  // namespace velmora
