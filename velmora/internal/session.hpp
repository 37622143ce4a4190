// File: the web client's process-wide session state.
//
// Every endpoint group and every facade share one session: the request headers,
// the cookie set, the API's base URL, the login flag and the cached mapping
// documents. It is created on first use (reading the address overrides from the
// environment then) and lives until the process ends; nothing is persisted.
//
// Environment:
//   VELMORA_API_ORIGIN    scheme, host and port of the API (default
//                         https://my.callofduty.com); the base URL is that
//                         origin followed by "/api/papi-client".
//   VELMORA_MAPPINGS_URL  the folder URL that holds the three mapping documents,
//                         fetched from there instead of using the copies
//                         compiled into the library (the default); a trailing
//                         slash is tolerated.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmora/client_config.hpp"
#include "velmora/internal/transport.hpp"
#include "velmora/mapping_documents.hpp"
#include "velmora/text_map.hpp"

namespace velmora::internal {

using velmora::kDefaultApiOrigin;
using velmora::kDefaultUserAgent;

/** A fetch of the mapping documents under way (velmora/mapping.cpp). */
struct MappingFetch;

/** The state every request of a session shares. */
struct Session {
  /** The process's session: its addresses from the environment (see above). */
  Session();
  /**
   * A session of its own (velmora::Client): the API at `api_origin`, the
   * mapping documents from `mappings_url` (empty: the shipped copies), the
   * given user agent. Trailing slashes of both addresses are dropped.
   */
  Session(std::string_view api_origin, std::string_view mappings_url, std::string_view user_agent);

  TextMap request_headers;
  TextMap cookies;
  /** The API origin followed by "/api/papi-client". */
  std::string base_url;
  /**
   * The mapping documents' folder, without a trailing slash; empty when
   * VELMORA_MAPPINGS_URL is not set: the shipped documents are used then.
   */
  std::string mappings_url;
  bool logged_in = false;
  /** Empty until the three mapping documents have been fetched. */
  std::shared_ptr<const MappingDocuments> cached_mappings;
  /**
   * The fetch of the mapping documents while one is under way, so that calls
   * in flight beside it on its event loop wait for it instead of fetching
   * them again; empty otherwise.
   */
  std::shared_ptr<MappingFetch> mapping_fetch;
  /**
   * The account a velmora::Client's account calls use when given none: the
   * platform and the username of the first logged-in identity, asked for once
   * after each login. Empty until then.
   */
  std::optional<std::pair<std::string, std::string>> account_identity;
};

/** The process's session, created on first use. */
Session& session();

/** Test-only: replaces the session by a fresh one, reading the environment anew. */
void reset_session_for_testing();

/** The Cookie header for a cookie set: "name=value" pairs joined by "; ". */
std::string cookie_header(const TextMap& cookies);

/** The most cookies a session keeps, as browsers bound them per site. */
inline constexpr std::size_t kMaxSessionCookies = 50;
/** The longest cookie (name and value together) a response may set. */
inline constexpr std::size_t kMaxCookieBytes = 4096;

/**
 * Merges cookies that responses set into `cookies`, in order: a known name gets
 * the new value in place; a new name is added while the set holds fewer than
 * kMaxSessionCookies. A cookie longer than kMaxCookieBytes is dropped.
 */
void merge_cookies(TextMap& cookies, const std::vector<Cookie>& set_cookies);

}  // namespace velmora::internal
