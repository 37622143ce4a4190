/*
 * Drives perform_exchange over real loopback sockets and checks the outcome from both ends: the
 * body or error text the client got, and the connections, handshakes and requests the fake server
 * counted. Tests register answers by path on a FakeServer before starting an exchange, since the
 * answers are served while the exchange runs. The Transport tests look at refusals and failure
 * messages; those on Connections share one ConnectionPool and one io_context across several
 * requests and infer reuse from the server's counts. Exchanges run either one at a time through
 * run_blocking, or together by spawning several and then running the loop.
 */
#include "velmora/internal/transport.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "velmora/api.hpp"
#include "velmora/internal/run_blocking.hpp"
#include "velmora/internal/session.hpp"

namespace velmora::internal {
namespace {

using testing::FakeResponse;
using testing::FakeServer;
using testing::RecordedRequest;
namespace asio = boost::asio;

// A plain TCP listener on 127.0.0.1 that records whether anybody connected.
class Listener {
 public:
  // The port is left at zero, so the kernel picks a free one on bind, and getsockname then reads
  // back which one it was.
  Listener() {
    // Non-blocking, so that was_connected can ask for a connection that should not exist without
    // waiting for it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // In and out for getsockname: the room available before the call, the size written after it.
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // The object owns the descriptor; a copy would close the same number a second time, hence the
  // deleted copy operations below.
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  unsigned short port() const { return port_; }
  // The kernel completes connections into the listen backlog on its own, so one made earlier is
  // still found here. Asking takes it off the queue: after a single connection, the first call
  // gives true and the second false.
  bool was_connected() const {
    const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Any failure of accept4 counts as no connection, the usual one being an empty queue.
    if (accepted < 0) return false;
    ::close(accepted);
    return true;
  }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

// Returns the text of the Error that the exchange raises, or an empty string when it succeeds,
// which then fails the callers' search for a phrase. Exceptions of other types pass through and
// fail the test themselves. The callback accepts every response head, so a declined answer cannot
// be mistaken for a failure.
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

// One GET of `url` through `pool` (none: a connection of its own); returns the body.
asio::awaitable<std::string> get(std::string url, std::shared_ptr<ConnectionPool> pool) {
  // The parameters are taken by value because the coroutine may start after its caller's full
  // expression has ended, as in spawn_get; values live in the coroutine's frame, whereas
  // references to temporaries would dangle.
  ExchangeRequest request;
  request.url = std::move(url);
  request.connections = std::move(pool);
  const std::optional<std::string> body =
      co_await perform_exchange(std::move(request), [](const ResponseHead&) { return true; });
  // An exchange yields no body when its callback declines the head. The callback here accepts
  // every head, so this only keeps the dereference below valid.
  if (!body) co_return std::string();
  co_return *body;
}

// Starts a GET whose body lands in `body` when `io` runs.
void spawn_get(asio::io_context& io, std::string url, std::shared_ptr<ConnectionPool> pool,
               std::string& body) {
  // Nothing is sent until the loop runs. The handler keeps a reference to `body`, so the string
  // must stay alive and in place until then; callers size their vectors before spawning for that
  // reason.
  asio::co_spawn(io, get(std::move(url), std::move(pool)),
                 [&body](std::exception_ptr failure, std::string text) {
                   // A failure becomes a marker text instead of an exception out of io.run(), so
                   // the other spawned calls still finish and the caller's comparison of bodies
                   // reports it.
                   body = failure ? "<failed>" : std::move(text);
                 });
}

class Transport : public ::testing::Test {
 protected:
  // Runs before every test on a newly built fixture, so the server's counts start from zero each
  // time.
  void SetUp() override { testing::use_fake_server(server_); }
  FakeServer server_;
};

TEST_F(Transport, PlainHttpIsRefusedBeforeAnyConnection) {
  Listener listener;
  // The URL names a port that really listens, so a client that connected first and checked the
  // scheme later would leave a trace in the listener.
  const std::string message =
      exchange_failure("http://127.0.0.1:" + std::to_string(listener.port()) + "/x");
  // Also catches an exchange that wrongly succeeds: its message is empty, and find gives npos.
  EXPECT_NE(message.find("only https"), std::string::npos) << message;
  EXPECT_FALSE(listener.was_connected());
}

TEST_F(Transport, RedirectToPlainHttpIsRefusedBeforeAnyConnection) {
  Listener listener;
  // The first hop is valid HTTPS and is answered, so the refusal has to come from checking the
  // redirect's target, not the URL the caller gave.
  server_.on("/jump", FakeResponse::redirect("http://127.0.0.1:" + std::to_string(listener.port()) +
                                             "/landing"));
  const std::string message = exchange_failure(server_.origin() + "/jump");
  EXPECT_NE(message.find("non-HTTPS"), std::string::npos) << message;
  EXPECT_FALSE(listener.was_connected());
}

TEST_F(Transport, OversizedResponseHeadFailsNamingTheHost) {
  // 300 * 1024 is 307,200 bytes in one header field, which has to exceed what the client accepts
  // as a whole head.
  server_.on("/big-head",
             FakeResponse::json("{}").with_header("X-Padding", std::string(300 * 1024, 'a')));
  const std::string message = exchange_failure(server_.origin() + "/big-head");
  EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
}

TEST_F(Transport, ServerThatSpeaksOnlyHttp2IsNamedSo) {
  // Such a server answers an HTTP/1.1 request with its own first frame, a
  // SETTINGS frame (length 0, type 4, no flags, stream 0), where a status line should be.
  FakeResponse frame;
  // The length is passed explicitly because the bytes begin with NUL; built from the pointer
  // alone, the string would be empty. Nine bytes are one complete frame header: three of length,
  // one of type, one of flags, four of stream number.
  frame.interim_heads = std::string("\0\0\0\x04\0\0\0\0\0", 9);
  server_.on("/x", frame);
  const std::string host = "127.0.0.1:" + std::to_string(server_.port());
  EXPECT_EQ(exchange_failure(server_.origin() + "/x"),
            "reading the response from " + host +
                " failed: the server does not speak HTTP/1.1, the only " +
                "version this client speaks (it may speak HTTP/2 only)");
}

TEST_F(Transport, ConnectsToAnIpv6Literal) {
  // Held by pointer so that construction can fail inside the try block while the server outlives
  // it.
  std::unique_ptr<FakeServer> v6;
  try {
    v6 = std::make_unique<FakeServer>(testing::ServerIdentity::kTrusted, "::1");
  } catch (const std::exception&) {
    // GTEST_SKIP returns from the test body, so the null pointer is not used below.
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  v6->on("/x", FakeResponse::json(R"({"ok":true})"));
  ExchangeRequest request;
  request.url = v6->origin() + "/x";
  const auto body =
      run_blocking(perform_exchange(request, [](const ResponseHead&) { return true; }));
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, R"({"ok":true})");
  // The Host field keeps the brackets around the address; without them the port's colon could not
  // be told from the address's own.
  EXPECT_EQ(v6->requests().at(0).header("Host"), "[::1]:" + std::to_string(v6->port()));
}

TEST_F(Transport, NoFailureMessageHoldsTheLoginPath) {
  // The login path carries the cookie; a failing login must not show it.
  const std::string cookie = "S3CR3T-COOKIE-VALUE";
  // Turns the outcome of a login into a text: the exception's message, or a marker that the check
  // below rejects, so that a login which unexpectedly succeeds does not pass as a message free of
  // the cookie.
  const auto login_message = [&cookie] {
    try {
      API().login(cookie);
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string("no failure");
  };
  // Three failures at different stages: no connection at all, a certificate from an unknown
  // authority, and a redirect answered after the login path was sent.
  const std::string refused_origin = "https://127.0.0.1:" + std::to_string(testing::unused_port());
  FakeServer untrusted(testing::ServerIdentity::kUnknownAuthority);
  FakeServer redirecting;
  // Nothing needs to listen on port 1, since a plain HTTP target is refused before any connection.
  redirecting.on(testing::login_target(cookie), FakeResponse::redirect("http://127.0.0.1:1/x"));
  for (const std::string& origin : {refused_origin, untrusted.origin(), redirecting.origin()}) {
    ::setenv("VELMORA_API_ORIGIN", origin.c_str(), 1);
    // Reset after the variable is set and before the login, so that no session from the previous
    // origin carries over into this round.
    reset_session_for_testing();
    const std::string message = login_message();
    EXPECT_NE(message, "no failure") << origin;
    EXPECT_EQ(message.find(cookie), std::string::npos) << message;
    EXPECT_EQ(message.find("identities"), std::string::npos) << message;
  }
}

class Connections : public Transport {
 protected:
  std::string url(const std::string& target) const { return server_.origin() + target; }

  std::shared_ptr<ConnectionPool> pool_ = std::make_shared<ConnectionPool>();
  // Declared after pool_ and thus destroyed before it, so the loop closes its idle connections
  // while the pool still exists; PoolMayGoBeforeItsLoop covers the opposite order.
  asio::io_context io_;
};

TEST_F(Connections, KeptConnectionCarriesTheNextRequestsUnchanged) {
  server_.on("/x", FakeResponse::json(R"({"n":1})"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run_blocking(io_, get(url("/x"), pool_)), R"({"n":1})");
  EXPECT_EQ(server_.connections(), 1u);
  EXPECT_EQ(server_.handshakes(), 1u);
  EXPECT_EQ(pool_->idle_connections(), 1u);
  const std::vector<RecordedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const RecordedRequest& request : requests) {
    // Reuse must not show in the request itself: no header is added, dropped or changed on a kept
    // connection.
    EXPECT_EQ(request.headers, requests[0].headers);
    EXPECT_EQ(request.connection, requests[0].connection);
  }
  EXPECT_EQ(requests[2].earlier_on_connection, 2u);
}

TEST_F(Connections, WithoutAPoolEveryRequestHasItsOwnConnection) {
  server_.on("/x", FakeResponse::json("{}"));
  for (int i = 0; i < 2; ++i) run_blocking(io_, get(url("/x"), nullptr));
  EXPECT_EQ(server_.connections(), 2u);
  // Without a pool there is nowhere to keep a TLS session either, so the second connection makes a
  // full handshake.
  EXPECT_EQ(server_.resumed_handshakes(), 0u);
}

TEST_F(Connections, ServerThatEndsEveryKeptConnectionCostsNoFailure) {
  FakeResponse answer = FakeResponse::json(R"({"ok":true})");
  answer.close_after = true;
  server_.on("/x", answer);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run_blocking(io_, get(url("/x"), pool_)), R"({"ok":true})");
  EXPECT_EQ(server_.connections(), 3u);
  // Whether the client saw the close before sending or only on reading, no
  // request was answered twice.
  EXPECT_EQ(server_.count("/x"), 3u);
}

TEST_F(Connections, KeptConnectionClosedAsTheRequestArrivesCostsOneRetry) {
  server_.on("/x", [](const RecordedRequest& request) {
    FakeResponse answer = FakeResponse::json(R"({"ok":true})");
    // The first request on a connection is answered; a later one on the same connection is cut off
    // without a reply.
    answer.hang_up = request.earlier_on_connection > 0;
    return answer;
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run_blocking(io_, get(url("/x"), pool_)), R"({"ok":true})");
  // Each later request: once on the kept connection, hung up, once on a new one.
  EXPECT_EQ(server_.count("/x"), 5u);
  // Traced: the first call uses connection 1; the second loses 1 and retries on 2; the third loses
  // 2 and retries on 3. That makes 1 + 2 + 2 requests over three connections.
  EXPECT_EQ(server_.connections(), 3u);
}

TEST_F(Connections, NewConnectionThatFailsIsNotRetried) {
  FakeResponse hang_up;
  hang_up.hang_up = true;
  server_.on("/x", hang_up);
  const std::string host = "127.0.0.1:" + std::to_string(server_.port());
  try {
    run_blocking(io_, get(url("/x"), pool_));
    FAIL() << "a connection closed without an answer gave one";
  } catch (const Error& error) {
    // Position 0, not merely found: the message must begin with this text.
    EXPECT_EQ(std::string(error.what()).find("reading the response from " + host + " failed"), 0u)
        << error.what();
  }
  EXPECT_EQ(server_.count("/x"), 1u);
  EXPECT_EQ(server_.connections(), 1u);
}

TEST_F(Connections, KeptConnectionIsReplacedOnlyOnce) {
  server_.on("/x", FakeResponse::json("{}"));
  run_blocking(io_, get(url("/x"), pool_));
  FakeResponse hang_up;
  hang_up.hang_up = true;
  server_.on("/x", hang_up);
  EXPECT_THROW(run_blocking(io_, get(url("/x"), pool_)), Error);
  // One answered request, then one cut off on the kept connection and one cut off on its
  // replacement. The second failure reaches the caller, since a new connection gets no further
  // retry.
  EXPECT_EQ(server_.count("/x"), 3u);
  EXPECT_EQ(server_.connections(), 2u);
}

TEST_F(Connections, AnswerThatEndsTheConnectionIsHonoured) {
  struct Case {
    std::string version;
    const char* connection_field;
    bool kept;
  };
  for (const Case& c :
       {Case{"1.1", nullptr, true}, Case{"1.1", "keep-alive", true}, Case{"1.1", "close", false},
        Case{"1.1", "Close", false}, Case{"1.0", nullptr, false}, Case{"1.0", "Keep-Alive", true},
        Case{"1.0", "close", false}}) {
    // The server itself keeps every connection open: only the client's
    // reading of the answer decides.
    FakeResponse answer = FakeResponse::json("{}");
    answer.http_version = c.version;
    if (c.connection_field != nullptr) answer.with_header("Connection", c.connection_field);
    server_.on("/x", answer);
    // A new pool for each case, so no connection kept by the previous case can serve this one. The
    // server's count runs on across cases, hence the difference from `before`.
    const auto pool = std::make_shared<ConnectionPool>();
    const std::size_t before = server_.connections();
    for (int i = 0; i < 2; ++i) run_blocking(io_, get(url("/x"), pool));
    // Two requests per case: they share one connection if the first answer allowed keeping it,
    // otherwise each opens its own.
    EXPECT_EQ(server_.connections() - before, c.kept ? 1u : 2u)
        << "HTTP/" << c.version
        << " Connection: " << (c.connection_field ? c.connection_field : "-");
  }
}

TEST_F(Connections, BodyFramedByClosingEndsTheConnection) {
  FakeResponse answer = FakeResponse::json("[1]");
  // Such a body has no stated length and ends where the connection does, so reading it whole
  // leaves nothing to reuse.
  answer.framing = FakeResponse::Framing::kConnectionClose;
  server_.on("/x", answer);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(run_blocking(io_, get(url("/x"), pool_)), "[1]");
  EXPECT_EQ(server_.connections(), 2u);
  EXPECT_EQ(pool_->idle_connections(), 0u);
}

TEST_F(Connections, RedirectAndDeclinedAnswersKeepTheirConnection) {
  server_.on("/go", FakeResponse::redirect("/land"));
  server_.on("/land", FakeResponse::json("{}").with_status(404, "Not Found"));
  for (int i = 0; i < 2; ++i) {
    ExchangeRequest request;
    request.url = url("/go");
    request.connections = pool_;
    const auto body = run_blocking(
        io_, perform_exchange(request, [](const ResponseHead& head) { return head.status < 400; }));
    // A declined head gives an empty result, not an Error, even after a redirect was followed.
    EXPECT_FALSE(body.has_value());
  }
  EXPECT_EQ(server_.count("/land"), 2u);
  EXPECT_EQ(server_.connections(), 1u);
}

TEST_F(Connections, UnwantedBodyBeyondTheFirstReadIsReadToItsEndAndTheConnectionKept) {
  // nginx pads its error pages to about 710 bytes, more than the read that
  // brings the head takes along; a redirect's note may be longer still.
  const std::string page(710, 'x');
  server_.on("/error", FakeResponse::json(page)
                           .with_status(429, "Too Many Requests")
                           .with_header("Content-Type", "text/html"));
  FakeResponse redirect = FakeResponse::redirect("/land");
  // Has to stay within kMaxSkippedBodyBytes, or the client would drop the connection instead of
  // reading on.
  redirect.body = std::string(20000, 'r');
  server_.on("/go", redirect);
  server_.on("/land", FakeResponse::json("{}"));
  // Alternating the targets puts another request behind each kind of unwanted body; bytes left
  // unread would be taken for the head of the next answer.
  for (const char* target : {"/error", "/go", "/error", "/go"}) {
    ExchangeRequest request;
    request.url = url(target);
    request.connections = pool_;
    run_blocking(
        io_, perform_exchange(request, [](const ResponseHead& head) { return head.status < 400; }));
  }
  // Each /error is one request and each /go two, with its landing: 1 + 2 + 1 + 2.
  EXPECT_EQ(server_.count("/error") + server_.count("/go") + server_.count("/land"), 6u);
  EXPECT_EQ(server_.connections(), 1u);
  EXPECT_EQ(pool_->idle_connections(), 1u);
}

TEST_F(Connections, UnwantedBodyLargerThanErrorPagesEndsTheConnection) {
  // Reading a large body only to drop it would cost more than a new connection.
  server_.on("/error", FakeResponse::json(std::string(kMaxSkippedBodyBytes + 1, 'x'))
                           .with_status(502, "Bad Gateway"));
  // The body is one byte over the limit, so the first round's connection is given up and the
  // second round opens another.
  for (int i = 0; i < 2; ++i) {
    ExchangeRequest request;
    request.url = url("/error");
    request.connections = pool_;
    EXPECT_FALSE(run_blocking(io_, perform_exchange(request, [](const ResponseHead& head) {
                                return head.status < 400;
                              })));
  }
  EXPECT_EQ(server_.connections(), 2u);
}

TEST_F(Connections, RedirectToAnotherOriginUsesAConnectionOfItsOwn) {
  // The same server under two names: two origins, so two connections.
  const std::string by_name = "https://localhost:" + std::to_string(server_.port());
  server_.on("/go", FakeResponse::redirect(by_name + "/land"));
  server_.on("/land", FakeResponse::json(R"({"landed":true})"));
  EXPECT_EQ(run_blocking(io_, get(url("/go"), pool_)), R"({"landed":true})");
  const std::vector<RecordedRequest> first = server_.requests();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].connection, first[1].connection);
  EXPECT_EQ(first[1].header("Host"), "localhost:" + std::to_string(server_.port()));
  EXPECT_EQ(pool_->idle_connections(), 2u);

  // Each origin's connection serves its own origin again.
  run_blocking(io_, get(url("/go"), pool_));
  run_blocking(io_, get(by_name + "/land", pool_));
  EXPECT_EQ(server_.connections(), 2u);
  // Five requests by now: /go and /land from the first call, the same pair from the second, and
  // the direct /land.
  for (const RecordedRequest& request : server_.requests()) {
    EXPECT_EQ(request.connection,
              request.target == "/go" ? first[0].connection : first[1].connection);
  }
}

TEST_F(Connections, TlsSessionIsResumedForTheSameHostNameOnly) {
  // Every answer ends its connection, so every request makes a handshake.
  server_.on("/x", FakeResponse::json("{}").with_header("Connection", "close"));
  const std::string by_name = "https://localhost:" + std::to_string(server_.port());
  struct Step {
    std::string origin;
    // Cumulative over the steps, which share one pool, so their order matters. The last step
    // resumes with a session kept for the address, although two connections under the other name
    // came in between.
    std::size_t resumed_so_far;
  };
  const std::vector<Step> steps = {
      {server_.origin(), 0},  // a full handshake; its session is kept
      {server_.origin(), 1},  // offered to the same address again
      {by_name, 1},           // another name: not offered
      {by_name, 2},          {server_.origin(), 3},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    run_blocking(io_, get(steps[i].origin + "/x", pool_));
    EXPECT_EQ(server_.handshakes(), i + 1);
    EXPECT_EQ(server_.resumed_handshakes(), steps[i].resumed_so_far) << "step " << i;
  }
}

TEST_F(Connections, RefusedCertificateLeavesNoSessionToResume) {
  // A resumed handshake takes the verdict of the session's own handshake; a
  // refused handshake must leave no session behind, or the next connection
  // would skip the check.
  FakeServer wrong_name(testing::ServerIdentity::kWrongName);
  wrong_name.on("/x", FakeResponse::json("{}"));
  // The second attempt is the real check: with a session left over from the first it could get
  // through.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(run_blocking(io_, get(wrong_name.origin() + "/x", pool_)), Error);
  }
  // The client breaks off at the certificate, so the server sees no handshake completed and no
  // request.
  EXPECT_EQ(wrong_name.handshakes(), 0u);
  EXPECT_TRUE(wrong_name.requests().empty());
}

TEST_F(Connections, EveryNewConnectionOfAWaveResumesWithATicketOfItsOwn) {
  // Every answer ends its connection, so every request makes a handshake. A
  // TLS 1.3 server sends two tickets after each handshake (OpenSSL's default),
  // each good for one resumption.
  server_.on("/x", FakeResponse::json("{}").with_header("Connection", "close"));
  run_blocking(io_, get(url("/x"), pool_));
  EXPECT_EQ(server_.resumed_handshakes(), 0u);
  struct Wave {
    std::size_t size;
    std::size_t resumed_so_far;
  };
  // The first connection's two tickets serve a wave of two; each of those
  // brings a ticket (one after a resumption) for the next wave.
  for (const Wave& wave : {Wave{2, 2}, Wave{2, 4}}) {
    std::vector<std::string> bodies(wave.size);
    // The whole wave is spawned before the loop runs, so its calls are in flight together and
    // cannot share one connection or one ticket.
    for (std::string& body : bodies) spawn_get(io_, url("/x"), pool_, body);
    // A loop that ran out of work is stopped, and run() would return at once without restart().
    io_.restart();
    io_.run();
    for (const std::string& body : bodies) EXPECT_EQ(body, "{}");
    EXPECT_EQ(server_.resumed_handshakes(), wave.resumed_so_far) << "a wave of " << wave.size;
  }
}

TEST_F(Connections, IdleConnectionOfALoopAtRestServesAnotherLoop) {
  // A blocking call's loop rests between calls; the pending calls of another
  // loop (a batch after the login) take its connection over.
  server_.on("/x", FakeResponse::json("{}"));
  asio::io_context other;
  run_blocking(io_, get(url("/x"), pool_));
  run_blocking(other, get(url("/x"), pool_));
  run_blocking(io_, get(url("/x"), pool_));
  EXPECT_EQ(server_.connections(), 1u);
  EXPECT_EQ(server_.handshakes(), 1u);
  EXPECT_EQ(pool_->idle_connections(), 1u);
  const std::vector<RecordedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].earlier_on_connection, i);
  }
}

TEST_F(Connections, IdleConnectionsCloseWhenTheirLoopEnds) {
  server_.on("/x", FakeResponse::json("{}"));
  {
    // Destroyed at the end of this block with a connection still idle in the pool, which outlives
    // it.
    asio::io_context ending;
    run_blocking(ending, get(url("/x"), pool_));
    EXPECT_EQ(pool_->idle_connections(), 1u);
  }
  EXPECT_EQ(pool_->idle_connections(), 0u);
  // A loop made later, perhaps where the ended one was, opens its own.
  asio::io_context later;
  run_blocking(later, get(url("/x"), pool_));
  EXPECT_EQ(server_.connections(), 2u);
}

TEST_F(Connections, PoolMayGoBeforeItsLoop) {
  server_.on("/x", FakeResponse::json("{}"));
  run_blocking(io_, get(url("/x"), pool_));
  // Expiry after the reset shows that neither the idle connection nor the loop holds a share in
  // the pool.
  std::weak_ptr<ConnectionPool> gone = pool_;
  pool_.reset();
  EXPECT_TRUE(gone.expired());
  // The loop still runs other work, and its shutdown finds no pool to tell.
  EXPECT_EQ(run_blocking(io_, get(url("/x"), nullptr)), "{}");
  EXPECT_EQ(server_.connections(), 2u);
}

TEST_F(Connections, CallsInFlightShareThePoolWhichKeepsAtMostSixPerOrigin) {
  server_.on("/x", FakeResponse::json(R"({"ok":1})"));
  // More calls than the pool may keep idle: with none idle at the start, each opens a connection,
  // and the surplus is closed on return.
  std::vector<std::string> bodies(8);
  for (std::string& body : bodies) spawn_get(io_, url("/x"), pool_, body);
  io_.run();
  for (const std::string& body : bodies) EXPECT_EQ(body, R"({"ok":1})");
  EXPECT_EQ(server_.connections(), 8u);
  EXPECT_EQ(pool_->idle_connections(), kMaxIdleConnectionsPerOrigin);

  // Exactly as many calls as connections kept, so all find one idle and the count stays at eight;
  // one call more would open a ninth.
  std::vector<std::string> again(kMaxIdleConnectionsPerOrigin);
  for (std::string& body : again) spawn_get(io_, url("/x"), pool_, body);
  io_.restart();
  io_.run();
  for (const std::string& body : again) EXPECT_EQ(body, R"({"ok":1})");
  EXPECT_EQ(server_.connections(), 8u);
}

}  // namespace
}  // namespace velmora::internal
