// File: Common, the base of every endpoint group of the web client.
//
// Common owns the session that all groups share for the life of the process
// (request headers, cookies, base URL, login flag, mapping cache), the login
// with the player's single-sign-on cookie, and the logged-in request pipeline
// that every endpoint operation goes through. It also holds the endpoint path
// templates and the request builders that fill them.
//
// Every network operation comes as a pending form (name ending in Async,
// awaited on the caller's event loop) and a blocking form of the same name
// without the suffix, which runs the pending form to completion on the event
// loop that the group's facade keeps for its blocking calls.
//
// How requests travel belongs to the facade, not to the session: each API
// object keeps its own connections (and rate-limit observer) and hands them to
// its groups; a group made on its own keeps its own. The static logins, which
// have no facade, use a connection of their own per request.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "velmora/export.hpp"
#include "velmora/mapping_documents.hpp"
#include "velmora/platforms.hpp"
#include "velmora/text_map.hpp"

namespace velmora {

class API;
class Client;

namespace internal {
class Client;
struct MappingFetch;
}  // namespace internal

/** A platform and gamertag resolved for a path. */
struct VELMORA_EXPORT ResolvedPlayer {
  /** "gamer", or "id" for the platform Uno. */
  std::string lookup_type;
  /** The percent-encoded gamertag. */
  std::string gamertag;
  /** The platform to put in the path (Activision becomes Uno). */
  platforms platform;
};

class VELMORA_EXPORT Common {
 public:
  virtual ~Common() = default;

  // The session, shared by every endpoint group and every facade.

  /** Headers sent with every request, in this order. */
  static const TextMap& requestHeaders();
  /** Cookies sent with every API request; responses add to them and change them. */
  static const TextMap& cookies();
  /** The prefix of every endpoint path: the API origin and "/api/papi-client". */
  static const std::string& baseUrl();
  /** Whether a login has succeeded in this process; never reset. */
  static bool loggedIn();
  /** The mapping documents, or null until they have been read. */
  static const MappingDocuments* cachedMappings();

  /**
   * Blocking login with the single-sign-on cookie: stores it as the cookie
   * ACT_SSO_COOKIE, then asks the API's identities path. An answer whose
   * "status" is "success" sets loggedIn and merges the cookies of the final
   * response; another "status" throws InvalidToken. An answer that is not a
   * JSON object with "status" throws velmora::Error, and so does a wait beyond
   * the login's bound ("login timed out"). A cookie holding a control character
   * or ";" is refused with velmora::Error before anything is stored or sent.
   */
  static void login(std::string sso_token);

  /**
   * Pending login: as login() but through the request pipeline's rules (time
   * limit, rate limits, cookies merged whenever the final status is below
   * 400). A transport error record (HTTP error status, time-out) throws
   * InvalidToken.
   */
  static boost::asio::awaitable<void> loginAsync(std::string sso_token);

  /** The current ACT_SSO_COOKIE; throws std::out_of_range before any login attempt. */
  static std::string sso_token();

  // Endpoint path templates: %s takes a text, %d an integer in plain decimal.

  static constexpr std::string_view fullDataUrl =
      "/stats/cod/v1/title/%s/platform/%s/%s/%s/profile/type/%s";
  static constexpr std::string_view combatHistoryUrl =
      "/crm/cod/v2/title/%s/platform/%s/%s/%s/matches/%s/start/%d/end/%d/details";
  static constexpr std::string_view breakdownUrl =
      "/crm/cod/v2/title/%s/platform/%s/%s/%s/matches/%s/start/%d/end/%d";
  static constexpr std::string_view seasonLootUrl = "/loot/title/%s/platform/%s/%s/%s/status/en";
  static constexpr std::string_view mapListUrl =
      "/ce/v1/title/%s/platform/%s/gameType/mp/communityMapData/availability";
  static constexpr std::string_view matchInfoUrl =
      "/crm/cod/v2/title/%s/platform/%s/fullMatch/%s/%d/en";

  // Request builders: each fills its template and sends it through the
  // logged-in pipeline. The first four resolve the platform and gamertag
  // (InvalidPlatform for Steam or a value outside `platforms`, before the login
  // check); mapListReq and matchInfoReq put the platform's own value.

  boost::asio::awaitable<boost::json::value> fullDataReq(std::string game, platforms platform,
                                                         std::string gamertag, std::string type);
  boost::asio::awaitable<boost::json::value> combatHistoryReq(std::string game, platforms platform,
                                                              std::string gamertag,
                                                              std::string type, std::int64_t start,
                                                              std::int64_t end);
  boost::asio::awaitable<boost::json::value> breakdownReq(std::string game, platforms platform,
                                                          std::string gamertag, std::string type,
                                                          std::int64_t start, std::int64_t end);
  boost::asio::awaitable<boost::json::value> seasonLootReq(std::string game, platforms platform,
                                                           std::string gamertag);
  boost::asio::awaitable<boost::json::value> mapListReq(std::string game, platforms platform);
  boost::asio::awaitable<boost::json::value> matchInfoReq(std::string game, platforms platform,
                                                          std::string type, std::uint64_t matchId);

 protected:
  /**
   * One GET of a full URL with the session's headers and cookies, over this
   * group's kept connections: the parsed body (null when empty), or the
   * transport error record for an HTTP error status or a time-out. A 429 or
   * 503 with Retry-After is waited out first (velmora/rate_limit.hpp). Other
   * failures are thrown.
   */
  boost::asio::awaitable<boost::json::value> Request(std::string url);

  /**
   * The logged-in pipeline for an endpoint path (appended to baseUrl as it is):
   * NotLoggedIn before a successful login; the record of Request, which must be
   * an object with "status"; a "success" record has its "data" passed through
   * perform_mapping. Other records come back unchanged. The mapping documents
   * of a mapping host, when not read yet, are read beside the request
   * (start_reading_mappings), whatever its answer turns out to be.
   */
  boost::asio::awaitable<boost::json::value> sendRequest(std::string url);

  /**
   * Runs a pending operation of this group to completion on the facade's
   * event loop for blocking calls; returns its result or rethrows its failure.
   */
  boost::json::value run_to_completion(boost::asio::awaitable<boost::json::value> operation);

  /** What this group's requests travel with: its facade's, or its own, made on first use. */
  const std::shared_ptr<internal::Client>& client();

  /** Resolves platform and gamertag for a path; InvalidPlatform for Steam and non-members. */
  static ResolvedPlayer helper(platforms platform, std::string_view gamertag);

  /** The gamertag percent-encoded for its path segment. */
  static std::string cleanClientName(std::string_view gamertag);

  /**
   * The mapping documents, read on first use (the shipped copies, or fetched
   * from VELMORA_MAPPINGS_URL when set) and cached for the process, or for
   * the session of `owner` when it has one of its own (velmora::Client).
   * Calls in flight on the event loop of a fetch under way wait for it rather
   * than fetch them again.
   */
  static boost::asio::awaitable<std::shared_ptr<const MappingDocuments>> get_mappings(
      std::shared_ptr<internal::Client> owner = nullptr);

  /** Fills match labels and local times into a success record's data; returns it. */
  static boost::asio::awaitable<boost::json::value> perform_mapping(
      boost::json::value data, std::shared_ptr<internal::Client> owner = nullptr);

  /**
   * Starts reading the mapping documents from the mapping host on the
   * caller's event loop (over one connection of their own; `client`'s
   * observer hears of their rate-limit waits), beside the request about to go
   * out, so that its answer need not wait for them after it
   * came. Nothing when they are cached, shipped (no mapping host), or being
   * read on that loop already. Returns the fetch it started, or null.
   */
  static boost::asio::awaitable<std::shared_ptr<internal::MappingFetch>> start_reading_mappings(
      std::shared_ptr<internal::Client> client);

  /**
   * Waits until `fetch` (from start_reading_mappings; null: none) has ended;
   * throws its failure, which the call that started it takes for its own.
   */
  static boost::asio::awaitable<void> finish_reading_mappings(
      std::shared_ptr<internal::MappingFetch> fetch);

 private:
  friend class API;
  friend class Client;

  // The logins of a facade: as login() and loginAsync(), over its connections.
  static void login_through(const std::shared_ptr<internal::Client>& client, std::string sso_token);
  static boost::asio::awaitable<void> login_through_async(std::shared_ptr<internal::Client> client,
                                                          std::string sso_token);

  /**
   * The login of a velmora::Client: tries the cookie on a copy of the
   * client's cookies and takes them, with the login flag, only when the API
   * accepts it; any failure leaves the session as it was.
   */
  static boost::asio::awaitable<void> login_of_client(std::shared_ptr<internal::Client> client,
                                                      std::string sso_token);

  std::shared_ptr<internal::Client> client_;
};

}  // namespace velmora
