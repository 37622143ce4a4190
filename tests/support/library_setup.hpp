// File: pointing the web client library at a FakeServer for a test.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/fake_server.hpp"

namespace velmora::testing {

/**
 * Makes the library talk to `server`: sets VELMORA_API_ORIGIN to its origin,
 * VELMORA_MAPPINGS_URL to its "/mappings" folder and SSL_CERT_FILE to the
 * trusted test authority, restores the default time limits and starts a fresh
 * session (not logged in, initial cookies, empty mapping cache).
 */
void use_fake_server(const FakeServer& server);

/** What the target of every endpoint starts with, as the server receives it. */
inline constexpr std::string_view kApiPrefix = "/api/papi-client";

/**
 * Answers the three mapping documents in `server`'s "/mappings" folder with
 * empty objects: every label stays as the API sent it, and the fetch reports
 * no failed document.
 */
void serve_empty_mapping_documents(FakeServer& server);

/** The target of the login request for `cookie` as the server receives it. */
std::string login_target(const std::string& encoded_cookie);

/** The target the server receives for an endpoint path. */
std::string api_target(const std::string& path);

}  // namespace velmora::testing
