// File: API, the facade of the web client.
//
// One object that holds an object of every endpoint group. The session
// (cookies, login flag, ...) is shared process-wide by all groups and all
// facades, so one facade is all a program needs. What a facade keeps of its
// own is how its requests travel: kept connections to the API (HTTP/1.1
// keep-alive, at most a few per origin, closed after 30 idle seconds) with TLS
// session resumption for new ones, the event loop on which its blocking forms
// run one after another, and the observer of rate-limit waits. Its pending
// forms may run side by side on any io_context and share those connections;
// an io_context may end before the facade (its connections are closed then).
// Use a facade from one thread at a time. Creating it sends nothing.
//
// Example:
//   velmora::API api;
//   api.set_rate_limit_observer([](const velmora::RateLimitWait& wait) {
//     std::cerr << "waiting " << wait.delay.count() << " s for " << wait.host << "\n";
//   });
//   api.login(cookie);
//   boost::json::value stats = api.ModernWarfare.fullData(velmora::platforms::Activision,
//                                                        "Name#1234567");
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "velmora/alt.hpp"
#include "velmora/error.hpp"
#include "velmora/export.hpp"
#include "velmora/json.hpp"
#include "velmora/rate_limit.hpp"
#include "velmora/shop.hpp"
#include "velmora/titles.hpp"
#include "velmora/user.hpp"

namespace velmora {

namespace internal {
struct FacadeAccess;
}

class VELMORA_EXPORT API {
 public:
  /** Makes the groups, which share this facade's connections. Sends nothing. */
  API();
  ~API();
  API(const API&) = delete;
  API& operator=(const API&) = delete;

  WZ Warzone;
  MW ModernWarfare;
  WZ2 Warzone2;
  MW2 ModernWarfare2;
  CW ColdWar;
  VG Vanguard;
  SHOP Shop;
  USER Me;
  ALT Misc;

  /**
   * Blocking login; see Common::login (the same exchange, over this facade's
   * connections, so the next call finds one open). Throws InvalidToken when
   * the cookie is rejected.
   */
  void login(std::string ssoToken);

  /** Pending login; see Common::loginAsync (over this facade's connections). */
  boost::asio::awaitable<void> loginAsync(std::string sso_token);

  /**
   * Sets whom to tell before a request of this facade waits out a rate limit
   * (velmora/rate_limit.hpp): the host, the status, the delay and the retry's
   * number, never the path. Requests that have started keep the observer they
   * started with. An empty observer tells nobody.
   */
  void set_rate_limit_observer(RateLimitObserver observer);

 private:
  friend struct internal::FacadeAccess;
  std::shared_ptr<internal::Client> client_;
};

}  // namespace velmora
