#include "velmora/client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/test_certificates.hpp"

namespace {

using velmora::Client;
using velmora::ClientConfig;
using velmora::platforms;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::login_target;
using velmora::testing::RecordedRequest;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace json = boost::json;

constexpr const char* kAccepted = R"({"status":"success","data":{}})";

std::string stats_target(const std::string& player) {
  return api_target("/stats/cod/v1/title/mw/platform/uno/gamer/" + player + "/profile/type/mp");
}

// The value of one cookie in a request's Cookie header, or "" when absent.
std::string cookie_value(const RecordedRequest& request, const std::string& name) {
  const std::string header = "; " + request.header("Cookie");
  const std::size_t at = header.find("; " + name + "=");
  if (at == std::string::npos) return "";
  const std::size_t begin = at + name.size() + 3;
  return header.substr(begin, header.find(';', begin) - begin);
}

// A server whose login accepts "alice" and "bob" and refuses anything else,
// and whose statistics answer names the cookie the request carried.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::testing::use_fake_server(server_);
    velmora::testing::serve_empty_mapping_documents(server_);
    for (const char* cookie : {"alice", "bob"}) {
      server_.on(login_target(cookie), FakeResponse::json(kAccepted));
    }
    server_.on(login_target("refused"), FakeResponse::json(R"({"status":"error","data":{}})"));
    server_.on(stats_target("Player"), [](const RecordedRequest& request) {
      return FakeResponse::json(R"({"status":"success","data":{"seen":")" +
                                cookie_value(request, "ACT_SSO_COOKIE") + R"("}})");
    });
  }

  ClientConfig config() const {
    ClientConfig config;
    config.api_origin = server_.origin();
    config.mappings_url = server_.origin() + "/mappings";
    config.ca_file = velmora::testing::trusted_authority_file().string();
    return config;
  }

  std::string seen_by(Client& client) {
    const json::value record = client.ModernWarfare.fullData(platforms::Activision, "Player");
    return std::string(record.at("data").at("seen").as_string());
  }

  FakeServer server_;
};

TEST_F(ClientTest, TwoClientsWithDifferentCookiesEachGetTheirOwnAnswers) {
  Client alice(config());
  Client bob(config());
  alice.login("alice");
  bob.login("bob");

  EXPECT_EQ(seen_by(alice), "alice");
  EXPECT_EQ(seen_by(bob), "bob");
  EXPECT_EQ(seen_by(alice), "alice");
  // Neither touched the process's session, which the facade uses.
  EXPECT_FALSE(velmora::Common::loggedIn());
}

TEST_F(ClientTest, PendingCallsOfTwoClientsOnOneLoopKeepTheirAnswersApart) {
  Client alice(config());
  Client bob(config());
  alice.login("alice");
  bob.login("bob");
  asio::io_context io;
  std::vector<std::string> seen(4);
  for (int i = 0; i < 4; ++i) {
    Client& client = i % 2 == 0 ? alice : bob;
    asio::co_spawn(
        io,
        [&client, &slot = seen[i]]() -> asio::awaitable<void> {
          const json::value record =
              co_await client.ModernWarfare.fullDataAsync(platforms::Activision, "Player");
          slot = std::string(record.at("data").at("seen").as_string());
        },
        [](std::exception_ptr error) {
          if (error) std::rethrow_exception(error);
        });
  }
  io.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"alice", "bob", "alice", "bob"}));
}

// How a failed login ends, and that the client stays as it was.
struct FailedLogin {
  const char* name;
  std::function<void(FakeServer&)> serve;
  std::function<void(const std::exception_ptr&)> check;
};

template <class Kind>
const Kind* as(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Kind& error) {
    // The exception object lives as long as `failure` does.
    return &error;
  } catch (...) {
    return nullptr;
  }
}

void expect_invalid_token_with_status(const std::exception_ptr& failure, unsigned status) {
  const auto* refused = as<velmora::InvalidToken>(failure);
  ASSERT_NE(refused, nullptr);
  const auto* answer = dynamic_cast<const velmora::LoginAnswer*>(refused);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->http_status(), status);
}

class FailedLoginTest : public ClientTest, public ::testing::WithParamInterface<FailedLogin> {};

std::exception_ptr failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST_P(FailedLoginTest, KeepsTheEarlierLoginAndItsCookieInBothForms) {
  GetParam().serve(server_);
  ClientConfig settings = config();
  settings.time_limit = 1500ms;
  Client client(settings);
  client.login("alice");

  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending login" : "blocking login");
    const std::exception_ptr failure = failure_of([&] {
      if (!pending) return client.login("second");
      asio::io_context io;
      std::exception_ptr raised;
      asio::co_spawn(io, client.login_async("second"),
                     [&](std::exception_ptr error) { raised = error; });
      io.run();
      if (raised) std::rethrow_exception(raised);
    });
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(as<velmora::Error>(failure), nullptr);
    GetParam().check(failure);
    EXPECT_TRUE(client.logged_in());
    EXPECT_EQ(seen_by(client), "alice");
  }
}

TEST_P(FailedLoginTest, LeavesANewClientLoggedOut) {
  GetParam().serve(server_);
  ClientConfig settings = config();
  settings.time_limit = 1500ms;
  Client client(settings);
  EXPECT_THROW(client.login("second"), velmora::Error);
  EXPECT_FALSE(client.logged_in());
  EXPECT_THROW(seen_by(client), velmora::NotLoggedIn);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedLoginTest,
    ::testing::Values(FailedLogin{"refused",
                                  [](FakeServer& server) {
                                    server.on(
                                        login_target("second"),
                                        FakeResponse::json(R"({"status":"error","data":{}})"));
                                  },
                                  [](const std::exception_ptr& failure) {
                                    expect_invalid_token_with_status(failure, 200);
                                  }},
                      FailedLogin{"refused_with_a_status",
                                  [](FakeServer& server) {
                                    server.on(
                                        login_target("second"),
                                        FakeResponse::json("{}").with_status(403, "Forbidden"));
                                  },
                                  [](const std::exception_ptr& failure) {
                                    const auto* error = as<velmora::HttpError>(failure);
                                    ASSERT_NE(error, nullptr);
                                    EXPECT_EQ(error->status(), 403u);
                                  }},
                      FailedLogin{"not_json",
                                  [](FakeServer& server) {
                                    server.on(login_target("second"),
                                              FakeResponse::json("{\"status\":"));
                                  },
                                  [](const std::exception_ptr& failure) {
                                    EXPECT_NE(as<velmora::JsonError>(failure), nullptr);
                                  }},
                      FailedLogin{"timed_out",
                                  [](FakeServer& server) {
                                    FakeResponse slow = FakeResponse::json(kAccepted);
                                    slow.head_delay = 4s;
                                    server.on(login_target("second"), slow);
                                  },
                                  [](const std::exception_ptr& failure) {
                                    EXPECT_NE(as<velmora::TimedOut>(failure), nullptr);
                                  }}),
    [](const ::testing::TestParamInfo<FailedLogin>& info) { return info.param.name; });

TEST_F(ClientTest, RefusedCookieIsNeverSentAfterTheFailedLogin) {
  Client client(config());
  client.login("alice");
  EXPECT_THROW(client.login("refused"), velmora::InvalidToken);
  EXPECT_EQ(seen_by(client), "alice");
  std::vector<std::string> sent;
  for (const RecordedRequest& request : server_.requests()) {
    if (request.target == stats_target("Player")) {
      sent.push_back(cookie_value(request, "ACT_SSO_COOKIE"));
    }
  }
  EXPECT_EQ(sent, std::vector<std::string>{"alice"});
}

// Each kind of failure reaches the caller as its own type with its fields.
class ClientErrors : public ClientTest {
 protected:
  std::exception_ptr failure_of_stats(const ClientConfig& settings, const std::string& player) {
    Client client(settings);
    client.login("alice");
    return failure_of([&] { client.ModernWarfare.fullData(platforms::Activision, player); });
  }
};

TEST_F(ClientErrors, HttpStatusCarriesReasonHostAndABoundedExcerptOfTheBody) {
  FakeResponse missing = FakeResponse::json(std::string(2000, 'x'));
  missing.with_status(404, "Not Found");
  server_.on(stats_target("Gone"), missing);
  const std::exception_ptr failure = failure_of_stats(config(), "Gone");
  const auto* error = as<velmora::HttpError>(failure);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(as<velmora::RateLimited>(failure), nullptr);
  EXPECT_EQ(error->status(), 404u);
  EXPECT_EQ(error->reason(), "Not Found");
  EXPECT_EQ(error->body_excerpt(), std::string(velmora::kMaxErrorBodyExcerpt, 'x'));
  EXPECT_EQ(error->host(), server_.origin().substr(std::string("https://").size()));
  EXPECT_EQ(std::string(error->what()), "HTTP 404 Not Found from " + error->host());
}

TEST_F(ClientErrors, ServiceUnavailableWithoutAWaitIsAnHttpErrorToRetry) {
  server_.on(stats_target("Busy"),
             FakeResponse::json("{}").with_status(503, "Service Unavailable"));
  const std::exception_ptr failure = failure_of_stats(config(), "Busy");
  const auto* error = as<velmora::HttpError>(failure);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->status(), 503u);
}

TEST_F(ClientErrors, RateLimitNotWaitedOutCarriesTheWaitTheServerAskedFor) {
  server_.on(stats_target("Limited"), FakeResponse::json("{}")
                                          .with_status(429, "Too Many Requests")
                                          .with_header("Retry-After", "120"));
  const std::exception_ptr failure = failure_of_stats(config(), "Limited");
  const auto* error = as<velmora::RateLimited>(failure);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->status(), 429u);
  ASSERT_TRUE(error->retry_after().has_value());
  EXPECT_EQ(*error->retry_after(), 120s);
  EXPECT_EQ(server_.count(stats_target("Limited")), 1u);
}

TEST_F(ClientErrors, ExchangeBeyondTheConfiguredLimitIsATimeOut) {
  FakeResponse slow = FakeResponse::json(R"({"status":"success","data":{}})");
  slow.head_delay = 4s;
  server_.on(stats_target("Slow"), slow);
  ClientConfig settings = config();
  settings.time_limit = 1500ms;
  const auto started = std::chrono::steady_clock::now();
  const std::exception_ptr failure = failure_of_stats(settings, "Slow");
  const auto* error = as<velmora::TimedOut>(failure);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error->what()), "the request did not complete within 1500 milliseconds");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3900ms);
}

TEST_F(ClientErrors, AnswerWithAnotherStatusIsAnApiErrorWithTheServersMessage) {
  server_.on(stats_target("Private"),
             FakeResponse::json(
                 R"({"status":"error","data":{"message":"Not permitted:\u001b[31m private"}})"));
  const std::exception_ptr failure = failure_of_stats(config(), "Private");
  const auto* error = as<velmora::ApiError>(failure);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->api_message(), "Not permitted:\x1b[31m private");
  // The message a caller may print holds no control character.
  EXPECT_EQ(std::string(error->what()),
            "the API answered with an error: Not permitted:[31m private");
  EXPECT_EQ(error->record().at("status"), "error");
}

TEST_F(ClientErrors, RefusedConnectionIsATransportErrorWithItsCode) {
  ClientConfig settings = config();
  settings.api_origin = "https://127.0.0.1:" + std::to_string(velmora::testing::unused_port());
  Client client(settings);
  const std::exception_ptr failure = failure_of([&] { client.login("alice"); });
  const auto* error = as<velmora::TransportError>(failure);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(as<velmora::TlsError>(failure), nullptr);
  EXPECT_EQ(error->code(), boost::asio::error::connection_refused);
  EXPECT_FALSE(client.logged_in());
}

TEST_F(ClientErrors, CertificateOfAnUnknownAuthorityIsATlsError) {
  FakeServer impostor(velmora::testing::ServerIdentity::kUnknownAuthority);
  ClientConfig settings = config();
  settings.api_origin = impostor.origin();
  Client client(settings);
  const std::exception_ptr failure = failure_of([&] { client.login("alice"); });
  const auto* error = as<velmora::TlsError>(failure);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error->what()).find("unknown authority"), std::string::npos);
}

TEST_F(ClientErrors, TheConfiguredAuthoritiesReplaceTheProcesssTrust) {
  // SSL_CERT_FILE trusts the server's authority; the client trusts only another one.
  const std::filesystem::path other =
      std::filesystem::temp_directory_path() / ("velmora-other-ca-" + std::to_string(::getpid()));
  std::ofstream(other) << velmora::testing::untrusted_authority().certificate_pem();
  ClientConfig settings = config();
  settings.ca_file = other.string();
  Client client(settings);
  EXPECT_NE(as<velmora::TlsError>(failure_of([&] { client.login("alice"); })), nullptr);
  std::filesystem::remove(other);

  settings.ca_file = "/nonexistent/authorities.pem";
  Client without_file(settings);
  const std::exception_ptr missing = failure_of([&] { without_file.login("alice"); });
  const auto* error = as<velmora::TlsError>(missing);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error->what()).find("/nonexistent/authorities.pem"), std::string::npos);
}

TEST_F(ClientTest, ConfigurationFromTheEnvironmentReachesTheServer) {
  // use_fake_server set the variables for the fake server.
  Client client(ClientConfig::from_environment());
  client.login("alice");
  EXPECT_EQ(seen_by(client), "alice");
  EXPECT_EQ(ClientConfig::from_environment().api_origin, server_.origin());
}

TEST_F(ClientTest, UserAgentOfTheConfigurationIsSent) {
  ClientConfig settings = config();
  settings.user_agent = "velmora-test/1.0";
  Client client(settings);
  client.login("alice");
  EXPECT_EQ(server_.requests().back().header("User-Agent"), "velmora-test/1.0");
}

struct BadConfig {
  const char* name;
  std::function<void(ClientConfig&)> spoil;
  const char* named;
};

class BadConfigTest : public ::testing::TestWithParam<BadConfig> {};

TEST_P(BadConfigTest, IsRefusedNamingTheSetting) {
  ClientConfig config;
  GetParam().spoil(config);
  try {
    Client client(config);
    FAIL() << "the client was made";
  } catch (const velmora::Error& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().named), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadConfigTest,
    ::testing::Values(
        BadConfig{"plain_http", [](ClientConfig& c) { c.api_origin = "http://example.com"; },
                  "api_origin"},
        BadConfig{"origin_with_a_path",
                  [](ClientConfig& c) { c.api_origin = "https://example.com/api"; }, "api_origin"},
        BadConfig{"origin_with_credentials",
                  [](ClientConfig& c) { c.api_origin = "https://user:secret@example.com"; },
                  "api_origin"},
        BadConfig{"no_address", [](ClientConfig& c) { c.api_origin = "example.com"; },
                  "api_origin"},
        BadConfig{"mappings_over_http",
                  [](ClientConfig& c) { c.mappings_url = "http://example.com/maps"; },
                  "mappings_url"},
        BadConfig{"no_time", [](ClientConfig& c) { c.time_limit = 0ms; }, "time_limit"},
        BadConfig{"header_injection",
                  [](ClientConfig& c) { c.user_agent = "agent\r\nX-Injected: 1"; }, "user_agent"}),
    [](const ::testing::TestParamInfo<BadConfig>& info) { return info.param.name; });

TEST_F(ClientTest, RequestsBeyondTheInFlightLimitWaitTheirTurn) {
  FakeResponse slow = FakeResponse::json(R"({"status":"success","data":{"seen":"x"}})");
  slow.head_delay = 150ms;
  for (const std::size_t limit : {std::size_t{2}, std::size_t{0}}) {
    SCOPED_TRACE(limit);
    FakeServer server;
    velmora::testing::serve_empty_mapping_documents(server);
    server.on(login_target("alice"), FakeResponse::json(kAccepted));
    server.on(stats_target("Slow"), slow);
    ClientConfig settings = config();
    settings.api_origin = server.origin();
    settings.mappings_url = "";
    settings.max_in_flight = limit;
    Client client(settings);
    client.login("alice");
    asio::io_context io;
    int done = 0;
    for (int i = 0; i < 5; ++i) {
      asio::co_spawn(
          io,
          [&client, &done]() -> asio::awaitable<void> {
            co_await client.ModernWarfare.fullDataAsync(platforms::Activision, "Slow");
            ++done;
          },
          [](std::exception_ptr error) {
            if (error) std::rethrow_exception(error);
          });
    }
    io.run();
    EXPECT_EQ(done, 5);
    // Each request on the wire at once needs a connection of its own; the
    // login's connection is the first.
    if (limit == 2) {
      EXPECT_EQ(server.connections(), 2u);
    } else {
      EXPECT_EQ(server.connections(), 5u);
    }
  }
}

TEST_F(ClientTest, AccountCallsTakeTheIdentityGivenOrTheFirstLoggedInOne) {
  server_.on(api_target("/crm/cod/v2/identities/alice"),
             FakeResponse::json(R"({"status":"success","data":{"titleIdentities":[)"
                                R"({"platform":"battle","username":"Alice#1234"},)"
                                R"({"platform":"psn","username":"Other"}]}})"));
  const std::string own =
      api_target("/inventory/v1/title/mw/platform/battle/gamer/Alice%231234/currency");
  const std::string given = api_target("/inventory/v1/title/mw/platform/xbl/gamer/Bo%20b/currency");
  server_.on(own, FakeResponse::json(R"({"status":"success","data":{"points":5}})"));
  server_.on(given, FakeResponse::json(R"({"status":"success","data":{"points":7}})"));
  // No userInfo.json anywhere near: the working directory is an empty folder.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("velmora-client-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  std::filesystem::current_path(empty);

  Client client(config());
  client.login("alice");
  EXPECT_EQ(client.Me.codPoints().at("data").at("points"), 5);
  EXPECT_EQ(client.Me.codPoints().at("data").at("points"), 5);
  EXPECT_EQ(client.Me.codPoints(platforms::XBOX, "Bo b").at("data").at("points"), 7);
  // The identities were asked for once.
  EXPECT_EQ(server_.count(login_target("alice")), 2u);

  std::filesystem::current_path(before);
  std::filesystem::remove_all(empty);
}

TEST_F(ClientTest, AccountCallsWithoutALoggedInIdentitySaySo) {
  server_.on(api_target("/crm/cod/v2/identities/alice"),
             FakeResponse::json(R"({"status":"success","data":{"titleIdentities":[]}})"));
  Client client(config());
  client.login("alice");
  try {
    client.Me.settings();
    FAIL() << "no error";
  } catch (const velmora::Error& error) {
    EXPECT_NE(std::string(error.what()).find("pass the platform and gamertag"), std::string::npos);
  }
  Client logged_out(config());
  EXPECT_THROW(logged_out.Me.friendFeed(), velmora::NotLoggedIn);
  EXPECT_THROW(logged_out.Me.eventFeed(), velmora::NotLoggedIn);
  EXPECT_THROW(logged_out.Me.loggedInIdentities(), velmora::NotLoggedIn);
}

}  // namespace
