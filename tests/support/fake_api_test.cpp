#include "tests/support/fake_api_test.hpp"

namespace velmora::testing {

void FakeApiTest::SetUp() {
  use_fake_server(server_);
  server_.on(login_target(kGoodCookie), FakeResponse::json(R"({"status":"success","data":{}})"));
}

}  // namespace velmora::testing
