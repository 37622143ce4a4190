/*
 * Prepares the fake server before each test and filters its request log; a derived fixture with
 * its own SetUp must call this one too.
 */
#include "tests/support/fake_api_test.hpp"

namespace velmora::testing {

void FakeApiTest::SetUp() {
  use_fake_server(server_);
  server_.on(login_target(kGoodCookie), FakeResponse::json(R"({"status":"success","data":{}})"));
}

std::vector<RecordedRequest> FakeApiTest::api_requests() const {
  std::vector<RecordedRequest> requests;
  for (const RecordedRequest& request : server_.requests()) {
    // The requests left keep their order of arrival.
    if (!request.target.starts_with("/mappings/")) requests.push_back(request);
  }
  return requests;
}

}  // namespace velmora::testing
