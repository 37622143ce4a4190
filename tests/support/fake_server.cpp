/*
 * Runs an HTTPS server on a thread of its own, answering from a table of targets and recording
 * what it was asked. accept_loop starts one serve coroutine per connection; serve reads a request,
 * gets its response from answer, and writes it with the delays and the ending the response asks
 * for. The test's thread changes routes and reads records while the server runs, so that shared
 * state lies behind one mutex. Two smaller helpers at the end give a port where nothing listens
 * and a listener that never accepts.
 */
#include "tests/support/fake_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/support/test_certificates.hpp"
#include "velmora/internal/ascii.hpp"

namespace velmora::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
// Errors come back as the first element of a tuple instead of being thrown, so a client that goes
// away just ends its coroutine.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

ServerCredentials credentials_for(ServerIdentity identity) {
  switch (identity) {
    case ServerIdentity::kTrusted:
      return trusted_authority().issue({"localhost"}, {"127.0.0.1", "::1"});
    case ServerIdentity::kUnknownAuthority:
      return untrusted_authority().issue({"localhost"}, {"127.0.0.1", "::1"});
    case ServerIdentity::kWrongName:
      return trusted_authority().issue({"wrong.example"}, {});
    case ServerIdentity::kExpired:
      return trusted_authority().issue({"localhost"}, {"127.0.0.1"}, Validity::kExpired);
  }
  throw std::logic_error("unknown server identity");
}

// Keeps the headers in order with their repeats, so that header_count can count them. The body is
// not recorded, and serve fills in the connection numbers.
RecordedRequest record_of(const http::request<http::string_body>& request) {
  RecordedRequest record;
  record.method = request.method_string();
  record.target = request.target();
  for (const auto& field : request) {
    record.headers.emplace_back(field.name_string(), field.value());
  }
  return record;
}

std::string head_of(const FakeResponse& response) {
  // Three digits, as the status line has them, also for a status below 100.
  std::string status = std::to_string(response.status);
  // 7 becomes "007". The size test comes first because 3 - size is unsigned and would wrap for a
  // longer status.
  status.insert(0, status.size() < 3 ? 3 - status.size() : 0, '0');
  // The interim heads go out as they are, so they must bring their own line ends and closing blank
  // line.
  std::string head = response.interim_heads + "HTTP/" + response.http_version + " " + status + " " +
                     response.reason + "\r\n";
  bool has_length = false;
  for (const auto& [name, value] : response.headers) {
    head += name + ": " + value + "\r\n";
    // A Content-Length set by the test is sent unchanged, even when it differs from the body's
    // size; it only stops the computed one.
    has_length = has_length || velmora::ascii_equal_ignore_case(name, "Content-Length");
  }
  // No length is computed here: the client learns the end of the body from the close that serve
  // makes after it.
  if (response.framing == FakeResponse::Framing::kConnectionClose) {
    head += "Connection: close\r\n";
  } else if (!has_length) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  return head + "\r\n";
}

asio::awaitable<void> pause(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(kNoThrow);
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    // The first match wins. A missing header and an empty one both give ""; header_count tells
    // them apart.
    if (velmora::ascii_equal_ignore_case(field, name)) return value;
  }
  return "";
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& [field, value] : headers)
    count += velmora::ascii_equal_ignore_case(field, name) ? 1 : 0;
  return count;
}

FakeResponse FakeResponse::json(std::string body) {
  FakeResponse response;
  response.headers.emplace_back("Content-Type", "application/json");
  response.body = std::move(body);
  return response;
}

FakeResponse FakeResponse::redirect(std::string location, unsigned status, std::string reason) {
  FakeResponse response;
  response.status = status;
  response.reason = std::move(reason);
  response.headers.emplace_back("Location", std::move(location));
  return response;
}

// Changes the response in place and returns it for chaining. On a temporary the reference lasts
// only for that full expression, so the result must be copied, as answer does by returning it by
// value.
FakeResponse& FakeResponse::with_status(unsigned new_status, std::string new_reason) {
  status = new_status;
  reason = std::move(new_reason);
  return *this;
}

FakeResponse& FakeResponse::with_header(std::string name, std::string value) {
  // Appends without replacing, so a repeated name sends several lines, as several Set-Cookie
  // headers need.
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

FakeResponse& FakeResponse::with_cookie(std::string set_cookie) {
  return with_header("Set-Cookie", std::move(set_cookie));
}

struct FakeServer::Impl {
  ssl::context tls{ssl::context::tls_server};
  // Held by pointer so that the destructor can end it at a chosen point, while the rest of Impl
  // still exists.
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::optional<tcp::acceptor> acceptor;
  std::string host;  // as an address writes it: IPv6 in brackets
  std::thread thread;
  unsigned short port = 0;

  // Guards the members declared below it. Those above are set up before the server thread starts
  // and need no lock.
  mutable std::mutex mutex;
  std::map<std::string, Handler, std::less<>> routes;
  std::vector<RecordedRequest> records;
  std::size_t connections = 0;
  std::size_t handshakes = 0;
  std::size_t resumed_handshakes = 0;
  SimulatedNetwork network;

  // Returns a copy, so no lock is held while a coroutine is suspended. serve asks anew before each
  // pause, so new delays also reach connections already open.
  SimulatedNetwork delays() const {
    std::lock_guard lock(mutex);
    return network;
  }

  FakeResponse answer(const RecordedRequest& request) {
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // Recorded before the response is made, so a client that has its answer will find the
      // request in requests().
      records.push_back(request);
      const auto route = routes.find(request.target);
      if (route != routes.end()) handler = route->second;
    }
    // Called on a copy and outside the lock: a handler may itself call on() or count(), which
    // would otherwise deadlock. It runs on the server's only thread, so a slow handler holds up
    // all connections.
    if (handler) return handler(request);
    return FakeResponse::json("{}").with_status(404, "Not Found");
  }

  asio::awaitable<void> serve(tcp::socket socket, std::size_t connection) {
    boost::system::error_code ignored;
    // Small writes leave at once instead of being held back to be joined, which would blur the
    // delays set by the test.
    socket.set_option(tcp::no_delay(true), ignored);
    ssl::stream<tcp::socket> stream(std::move(socket), tls);
    // The client is already connected at this point, so the delay shows up in its TLS handshake
    // and not in its connect.
    co_await pause(delays().handshake);
    auto [handshake_error] = co_await stream.async_handshake(ssl::stream_base::server, kNoThrow);
    // A failed handshake, as when the client refuses the certificate, is not counted here, though
    // accept_loop has counted the connection.
    if (handshake_error) co_return;
    {
      std::lock_guard lock(mutex);
      ++handshakes;
      if (SSL_session_reused(stream.native_handle()) == 1) ++resumed_handshakes;
    }
    // Lives as long as the connection: a read may take in bytes of the next request, which must
    // still be there for the next round.
    beast::flat_buffer buffer;
    for (std::size_t served = 0;; ++served) {
      http::request<http::string_body> request;
      auto [read_error, read] = co_await http::async_read(stream, buffer, request, kNoThrow);
      if (read_error) co_return;
      RecordedRequest record = record_of(request);
      record.connection = connection;
      record.earlier_on_connection = served;
      const FakeResponse response = answer(record);
      // The request is already recorded, but the client gets no byte of an answer, only the closed
      // connection.
      if (response.hang_up) {
        stream.next_layer().close(ignored);
        co_return;
      }
      // The two delays add up: 20 ms for the network and 30 ms for this response hold the head
      // back for 50 ms.
      co_await pause(delays().answer + response.head_delay);
      const std::string head = head_of(response);
      // Head and body need separate writes here, so that the client has the head while it waits;
      // otherwise both go out in one write.
      if (response.body_delay.count() > 0) {
        auto [head_error, head_written] =
            co_await asio::async_write(stream, asio::buffer(head), kNoThrow);
        if (head_error) co_return;
        co_await pause(response.body_delay);
        auto [body_error, body_written] =
            co_await asio::async_write(stream, asio::buffer(response.body), kNoThrow);
        if (body_error) co_return;
      } else {
        const std::string whole = head + response.body;
        auto [error, written] = co_await asio::async_write(stream, asio::buffer(whole), kNoThrow);
        if (error) co_return;
      }
      if (response.framing == FakeResponse::Framing::kConnectionClose || response.close_after) {
        // Closed without TLS close_notify, as many real servers do.
        stream.next_layer().close(ignored);
        co_return;
      }
    }
  }

  // Connections are numbered from 1. Each is served by its own detached coroutine, so the next
  // accept does not wait for it; an accept error ends the loop for good.
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor->async_accept(kNoThrow);
      if (error) co_return;
      std::size_t connection = 0;
      {
        std::lock_guard lock(mutex);
        connection = ++connections;
      }
      asio::co_spawn(*io, serve(std::move(socket), connection), asio::detached);
    }
  }
};

FakeServer::FakeServer(ServerIdentity identity, const std::string& address)
    : impl_(std::make_unique<Impl>()) {
  const ServerCredentials credentials = credentials_for(identity);
  impl_->tls.use_certificate_chain(asio::buffer(credentials.certificate_pem));
  impl_->tls.use_private_key(asio::buffer(credentials.private_key_pem), ssl::context::pem);
  const asio::ip::address listen_on = asio::ip::make_address(address);
  impl_->host = listen_on.is_v6() ? "[" + address + "]" : address;
  // Port 0 lets the system choose a free port, which is read back below. The acceptor listens from
  // here on, so clients can connect as soon as the constructor returns.
  impl_->acceptor.emplace(*impl_->io, tcp::endpoint(listen_on, 0));
  impl_->port = impl_->acceptor->local_endpoint().port();
  // Must come before the thread starts: run() returns at once when the context has no work.
  asio::co_spawn(*impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([io = impl_->io.get()] { io->run(); });
}

// The order matters: stop makes run() return, and join waits for a handler still running, so
// nothing uses the acceptor or the coroutines when they are destroyed. The acceptor goes before
// the context it belongs to.
FakeServer::~FakeServer() {
  impl_->io->stop();
  impl_->thread.join();
  impl_->acceptor.reset();
  // Destroys the pending connections' coroutines before the TLS context goes.
  impl_->io.reset();
}

unsigned short FakeServer::port() const { return impl_->port; }

std::string FakeServer::origin() const {
  return "https://" + impl_->host + ":" + std::to_string(port());
}

void FakeServer::on(std::string target, FakeResponse response) {
  on(std::move(target), [response](const RecordedRequest&) { return response; });
}

void FakeServer::on(std::string target, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  // Replaces an earlier handler of the same target, from the next request on. The match is exact,
  // with any query string included.
  impl_->routes[std::move(target)] = std::move(handler);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

std::size_t FakeServer::count(std::string_view target) const {
  std::lock_guard lock(impl_->mutex);
  std::size_t count = 0;
  for (const RecordedRequest& request : impl_->records) count += request.target == target ? 1 : 0;
  return count;
}

std::size_t FakeServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

std::size_t FakeServer::handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->handshakes;
}

std::size_t FakeServer::resumed_handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->resumed_handshakes;
}

void FakeServer::simulate_network(SimulatedNetwork delays) {
  std::lock_guard lock(impl_->mutex);
  impl_->network = delays;
}

namespace {

int bound_socket(unsigned short& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// The socket is closed again before the return, so nothing reserves the port afterwards.
unsigned short unused_port() {
  unsigned short port = 0;
  ::close(bound_socket(port));
  return port;
}

SilentListener::SilentListener() {
  fd_ = bound_socket(port_);
  // Nothing ever accepts: the system completes connections into the backlog, and a client then
  // waits for bytes that do not come.
  if (::listen(fd_, 16) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "listen");
  }
}

SilentListener::~SilentListener() { ::close(fd_); }

}  // namespace velmora::testing
