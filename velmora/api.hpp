// File: API, the facade of the web client.
//
// One object that holds an object of every endpoint group. It has no state of
// its own: the session (cookies, login flag, ...) is shared process-wide by all
// groups and all facades, so one facade is all a program needs. Creating it
// sends nothing.
//
// Example:
//   velmora::API api;
//   api.login(cookie);
//   boost::json::value stats = api.ModernWarfare.fullData(velmora::platforms::Activision,
//                                                        "Name#1234567");
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "velmora/alt.hpp"
#include "velmora/shop.hpp"
#include "velmora/titles.hpp"
#include "velmora/user.hpp"

namespace velmora {

class API {
 public:
  WZ Warzone;
  MW ModernWarfare;
  WZ2 Warzone2;
  MW2 ModernWarfare2;
  CW ColdWar;
  VG Vanguard;
  SHOP Shop;
  USER Me;
  ALT Misc;

  /** Blocking login; see Common::login. Throws InvalidToken when the cookie is rejected. */
  void login(std::string ssoToken) { Common::login(std::move(ssoToken)); }

  /** Pending login; see Common::loginAsync. */
  boost::asio::awaitable<void> loginAsync(std::string sso_token) {
    return Common::loginAsync(std::move(sso_token));
  }
};

}  // namespace velmora
