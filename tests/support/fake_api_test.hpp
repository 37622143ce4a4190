// File: a GoogleTest fixture with a fake API server and a facade pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "velmora/api.hpp"

namespace velmora::testing {

/**
 * A test with a fake server and a facade pointed at it; the server accepts the
 * login with the cookie kGoodCookie.
 */
class FakeApiTest : public ::testing::Test {
 protected:
  static constexpr const char* kGoodCookie = "c";

  void SetUp() override;

  /**
   * The requests the server received that were no mapping document: those go
   * out beside the first request and may arrive before or after it.
   */
  std::vector<RecordedRequest> api_requests() const;

  FakeServer server_;
  API api_;
};

}  // namespace velmora::testing
