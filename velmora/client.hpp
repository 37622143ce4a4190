// File: Client, a web client with a session and settings of its own.
//
// Where the facade (velmora::API) shares one session with every other facade
// of the process and reads its settings from the environment, each Client
// owns its session (headers, cookies, login state, cached mapping documents),
// its kept connections and its configuration (velmora/client_config.hpp). A
// program may hold several, logged in with different cookies; their answers
// never mix. Making one sends nothing.
//
// The endpoint groups are the facade's (Warzone ... Misc), each call in a
// pending form (name ending in Async, a boost::asio::awaitable) and a blocking
// form. What differs is how failures come back: a call returns the API's
// success record ({"status": "success", "data": ...}, labels filled in) or
// throws a velmora::Error of a kind a caller can act on (velmora/error.hpp):
// TimedOut, TransportError and TlsError, HttpError and RateLimited, ApiError
// for an answer whose "status" is not "success", NotLoggedIn before a login.
//
// A failed login (a refused cookie, an HTTP error, a time-out, a network
// failure) leaves the client as it was: logged in with the earlier cookie if
// it was, not logged in otherwise. The blocking and pending logins report the
// same way; a refused cookie raises InvalidToken that is also a LoginAnswer
// with the answer's HTTP status.
//
// The account calls of Me (friendFeed, codPoints, connectedAccounts,
// settings) take the platform and gamertag as arguments; called without them
// they use the first of the logged-in identities (Me.loggedInIdentities(),
// asked once after each login). No file is read.
//
// Threads and lifetime: use a client from one thread, or one strand, at a
// time. Its pending calls may run side by side on any io_context; the client
// must outlive them. Its blocking calls run on an event loop of its own, one
// after another; they must not be called from within a pending call's loop.
// An io_context may end before the client (kept connections close then).
//
// Example:
//   velmora::ClientConfig config;
//   config.time_limit = std::chrono::seconds(10);
//   velmora::Client client(config);
//   client.login(cookie);
//   boost::json::value stats = client.ModernWarfare.fullData(velmora::platforms::Activision,
//                                                           "Name#1234567");
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "velmora/alt.hpp"
#include "velmora/client_config.hpp"
#include "velmora/error.hpp"
#include "velmora/export.hpp"
#include "velmora/json.hpp"
#include "velmora/shop.hpp"
#include "velmora/titles.hpp"
#include "velmora/user.hpp"

namespace velmora {

class VELMORA_EXPORT Client {
 public:
  /**
   * A client with `config`. Throws velmora::Error naming the setting for an
   * API origin that is no https address of a host (a path is not allowed), a
   * mapping folder that is no https address, a time limit of zero or less, or
   * a user agent with control characters.
   */
  explicit Client(ClientConfig config = ClientConfig());
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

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
   * Logs in with the single-sign-on cookie (ACT_SSO_COOKIE), asking the API's
   * identities path under the client's time limit. On success the client is
   * logged in with it; on any failure nothing of the client changes. A cookie
   * holding a control character or ";" is refused with velmora::Error before
   * anything is sent.
   */
  void login(std::string sso_token);
  boost::asio::awaitable<void> login_async(std::string sso_token);

  /** Whether a login of this client has succeeded. */
  bool logged_in() const;

  /** The configuration the client was made with. */
  const ClientConfig& config() const { return config_; }

 private:
  ClientConfig config_;
  std::shared_ptr<internal::Client> client_;
};

}  // namespace velmora
