/*
 * Directs the library to a fake server through environment variables and internal settings, and
 * builds the request targets that server will see.
 */
#include "tests/support/library_setup.hpp"

#include <chrono>
#include <cstdlib>

#include "tests/support/test_certificates.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/time_limits.hpp"

namespace velmora::testing {

// The environment belongs to the whole process, so these settings last until the next call, and no
// other thread may read the environment meanwhile.
void use_fake_server(const FakeServer& server) {
  ::setenv("VELMORA_API_ORIGIN", server.origin().c_str(), 1);
  ::setenv("VELMORA_MAPPINGS_URL", (server.origin() + "/mappings").c_str(), 1);
  ::setenv("SSL_CERT_FILE", trusted_authority_file().c_str(), 1);
  internal::set_request_time_limit(std::chrono::seconds(30));
  internal::set_login_time_limit(std::chrono::seconds(120));
  internal::reset_session_for_testing();
}

void serve_empty_mapping_documents(FakeServer& server) {
  for (const char* document : {"weapon-ids.json", "game-modes.json", "perks.json"}) {
    server.on(std::string("/mappings/") + document, FakeResponse::json("{}"));
  }
}

// The cookie must arrive already percent-encoded, because FakeServer compares targets exactly.
std::string login_target(const std::string& encoded_cookie) {
  return api_target("/crm/cod/v2/identities/" + encoded_cookie);
}

std::string api_target(const std::string& path) { return std::string(kApiPrefix) + path; }

}  // namespace velmora::testing
