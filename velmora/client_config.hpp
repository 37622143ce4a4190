// File: ClientConfig, the settings of one velmora::Client.
//
// Built in code (every member has a default that talks to the real API) or
// from the environment with from_environment(), which reads the same variables
// as the facade. A client copies its configuration when it is made; changing
// the object afterwards changes nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "velmora/export.hpp"
#include "velmora/rate_limit.hpp"

namespace velmora {

/** The API's origin unless told otherwise. */
inline constexpr std::string_view kDefaultApiOrigin = "https://my.callofduty.com";

/** The User-Agent the API is sent unless told otherwise (a desktop browser's). */
inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/74.0.3729.169 Safari/537.36";

struct VELMORA_EXPORT ClientConfig {
  /** Scheme (https), host and port of the API, without a path. */
  std::string api_origin = std::string(kDefaultApiOrigin);
  /**
   * The https folder that holds the three mapping documents (weapon-ids.json,
   * game-modes.json, perks.json); empty: the copies compiled into the library.
   */
  std::string mappings_url;
  /**
   * Certificate authorities to trust instead of the system's store: a PEM file
   * and/or a hashed directory (as `openssl rehash` makes). Both empty: the
   * system's store, which OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR replace.
   */
  std::string ca_file;
  std::string ca_directory;
  /**
   * The limit of one exchange (resolution, connection, redirects, head and
   * body together). Waits for rate limits come on top (velmora/rate_limit.hpp).
   */
  std::chrono::milliseconds time_limit{30000};
  /** The User-Agent field; no control characters. */
  std::string user_agent = std::string(kDefaultUserAgent);
  /**
   * The most requests of the client on the wire at once; more wait their
   * turn. Zero: no bound.
   */
  std::size_t max_in_flight = 6;
  /** Told before each rate-limit wait (velmora/rate_limit.hpp); may be empty. */
  RateLimitObserver rate_limit_observer;

  /**
   * The defaults, with what the environment sets: VELMORA_API_ORIGIN,
   * VELMORA_MAPPINGS_URL, SSL_CERT_FILE (ca_file) and SSL_CERT_DIR
   * (ca_directory). Empty variables count as unset. Nothing is checked here:
   * the client checks its configuration when it is made.
   */
  static ClientConfig from_environment();
};

}  // namespace velmora
