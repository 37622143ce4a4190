#include "velmora/internal/transport.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "velmora/api.hpp"
#include "velmora/internal/run_blocking.hpp"
#include "velmora/internal/session.hpp"

namespace velmora::internal {
namespace {

using testing::FakeResponse;
using testing::FakeServer;

// A plain TCP listener on 127.0.0.1 that records whether anybody connected.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  unsigned short port() const { return port_; }
  bool was_connected() const {
    const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) return false;
    ::close(accepted);
    return true;
  }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

std::string exchange_failure(const std::string& url) {
  ExchangeRequest request;
  request.url = url;
  try {
    run_blocking(perform_exchange(request, [](const ResponseHead&) { return true; }));
  } catch (const Error& error) {
    return error.what();
  }
  return "";
}

class Transport : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_fake_server(server_); }
  FakeServer server_;
};

TEST_F(Transport, PlainHttpIsRefusedBeforeAnyConnection) {
  Listener listener;
  const std::string message =
      exchange_failure("http://127.0.0.1:" + std::to_string(listener.port()) + "/x");
  EXPECT_NE(message.find("only https"), std::string::npos) << message;
  EXPECT_FALSE(listener.was_connected());
}

TEST_F(Transport, RedirectToPlainHttpIsRefusedBeforeAnyConnection) {
  Listener listener;
  server_.on("/jump", FakeResponse::redirect("http://127.0.0.1:" +
                                             std::to_string(listener.port()) + "/landing"));
  const std::string message = exchange_failure(server_.origin() + "/jump");
  EXPECT_NE(message.find("non-HTTPS"), std::string::npos) << message;
  EXPECT_FALSE(listener.was_connected());
}

TEST_F(Transport, OversizedResponseHeadFailsNamingTheHost) {
  server_.on("/big-head", FakeResponse::json("{}").with_header("X-Padding",
                                                                std::string(300 * 1024, 'a')));
  const std::string message = exchange_failure(server_.origin() + "/big-head");
  EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
}

TEST_F(Transport, ConnectsToAnIpv6Literal) {
  std::unique_ptr<FakeServer> v6;
  try {
    v6 = std::make_unique<FakeServer>(testing::ServerIdentity::kTrusted, "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  v6->on("/x", FakeResponse::json(R"({"ok":true})"));
  ExchangeRequest request;
  request.url = v6->origin() + "/x";
  const auto body =
      run_blocking(perform_exchange(request, [](const ResponseHead&) { return true; }));
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, R"({"ok":true})");
  EXPECT_EQ(v6->requests().at(0).header("Host"), "[::1]:" + std::to_string(v6->port()));
}

TEST_F(Transport, NoFailureMessageHoldsTheLoginPath) {
  // The login path carries the cookie; a failing login must not show it.
  const std::string cookie = "S3CR3T-COOKIE-VALUE";
  const auto login_message = [&cookie] {
    try {
      API().login(cookie);
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string("no failure");
  };
  const std::string refused_origin =
      "https://127.0.0.1:" + std::to_string(testing::unused_port());
  FakeServer untrusted(testing::ServerIdentity::kUnknownAuthority);
  FakeServer redirecting;
  redirecting.on(testing::login_target(cookie), FakeResponse::redirect("http://127.0.0.1:1/x"));
  for (const std::string& origin : {refused_origin, untrusted.origin(), redirecting.origin()}) {
    ::setenv("VELMORA_API_ORIGIN", origin.c_str(), 1);
    reset_session_for_testing();
    const std::string message = login_message();
    EXPECT_NE(message, "no failure") << origin;
    EXPECT_EQ(message.find(cookie), std::string::npos) << message;
    EXPECT_EQ(message.find("identities"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace velmora::internal
