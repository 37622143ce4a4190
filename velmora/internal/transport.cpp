// The one place where Boost.Beast is used: keeping it here keeps the slow
// template instantiations out of every other source file.
#include "velmora/internal/transport.hpp"

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "velmora/internal/ascii.hpp"
#include "velmora/internal/set_cookie.hpp"

namespace velmora::internal {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Stream = ssl::stream<beast::tcp_stream>;
using Parser = http::response_parser<http::string_body>;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

constexpr std::uint32_t kHeaderLimit = 256 * 1024;

int keep_new_session(SSL* ssl, SSL_SESSION* session);

ssl::context make_tls_context(const TrustSettings& trust) {
  ssl::context created(ssl::context::tls_client);
  try {
    if (trust.ca_file.empty() && trust.ca_directory.empty()) created.set_default_verify_paths();
    if (!trust.ca_file.empty()) created.load_verify_file(trust.ca_file);
    if (!trust.ca_directory.empty()) created.add_verify_path(trust.ca_directory);
  } catch (const boost::system::system_error& failure) {
    const std::string where = !trust.ca_file.empty() ? trust.ca_file : trust.ca_directory;
    throw TlsError(
        "cannot load the certificate authorities of " + where + ": " + failure.code().message(),
        failure.code(), "");
  }
  created.set_verify_mode(ssl::verify_peer);
  SSL_CTX* const native = created.native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(native, &keep_new_session);
  return created;
}

// One context per trust setting for the process: loading the trust store is
// the costly part of setting up TLS, and a context holds no per-connection
// state. The sessions a server gives (a TLS 1.3 server sends several tickets,
// each good for one resumption) are handed to the pool of the connection
// (keep_new_session); OpenSSL's own cache is not used. Contexts are never
// dropped: a program has one setting or a few.
ssl::context& tls_context(const TrustSettings& trust) {
  static std::mutex guard;
  static std::map<std::pair<std::string, std::string>, std::unique_ptr<ssl::context>> contexts;
  const std::lock_guard<std::mutex> lock(guard);
  std::unique_ptr<ssl::context>& slot = contexts[{trust.ca_file, trust.ca_directory}];
  if (!slot) slot = std::make_unique<ssl::context>(make_tls_context(trust));
  return *slot;
}

// Where one hop of the exchange goes.
struct Endpoint {
  std::string host;         // for resolution, SNI and verification (IPv6 without brackets)
  std::string port;         // service for the resolver
  std::string host_header;  // host and port as the address wrote them; also used in messages
  std::string target;       // path and query
  bool host_is_address = false;
};

Endpoint endpoint_of(const boost::urls::url_view& url) {
  if (url.scheme_id() != boost::urls::scheme::https) {
    throw Error("only https addresses are supported");
  }
  Endpoint endpoint;
  endpoint.host = url.host_address();
  if (endpoint.host.empty()) throw Error("the request address has no host");
  endpoint.port = url.has_port() ? std::string(url.port()) : "443";
  endpoint.host_header = url.encoded_host_and_port();
  endpoint.target = url.encoded_target();
  if (endpoint.target.empty()) endpoint.target = "/";
  endpoint.host_is_address = url.host_type() != boost::urls::host_type::name;
  return endpoint;
}

bool same_origin(const Endpoint& a, const Endpoint& b) {
  return a.port == b.port && ascii_equal_ignore_case(a.host, b.host);
}

std::string timeout_description(std::chrono::milliseconds limit) {
  const std::string prefix = "the request did not complete within ";
  if (limit.count() % 1000 == 0) return prefix + std::to_string(limit.count() / 1000) + " seconds";
  return prefix + std::to_string(limit.count()) + " milliseconds";
}

// When the whole exchange must be over, and what its expiry is reported as.
struct Deadline {
  Clock::time_point time;
  std::string expiry_message;
};

// Turns a failed step into the exchange's failure: the deadline's expiry into
// TimedOut, a response beyond the limits into a message saying so, anything
// else into an error that names the step and the host.
void throw_if_failed(const boost::system::error_code& error, const Deadline& deadline,
                     std::string_view step, const Endpoint& endpoint) {
  if (!error) return;
  if (error == beast::error::timeout) throw TimedOut(deadline.expiry_message);
  if (error == http::error::body_limit) {
    throw TransportError("the response from " + endpoint.host_header + " is larger than " +
                             std::to_string(kMaxBodyBytes >> 20) +
                             " MiB, the most a response may hold",
                         error, endpoint.host_header);
  }
  if (error == http::error::header_limit) {
    throw TransportError("the response head from " + endpoint.host_header + " is larger than " +
                             std::to_string(kHeaderLimit >> 10) + " KiB",
                         error, endpoint.host_header);
  }
  // What comes where the status line should be is no HTTP/1 answer; a server
  // that speaks only HTTP/2 sends its first frame there.
  if (error == http::error::bad_version) {
    throw TransportError(std::string(step) + " " + endpoint.host_header +
                             " failed: the server does not speak HTTP/1.1, the only version this "
                             "client speaks (it may speak HTTP/2 only)",
                         error, endpoint.host_header);
  }
  throw TransportError(
      std::string(step) + " " + endpoint.host_header + " failed: " + error.message(), error,
      endpoint.host_header);
}

// The endpoint of an address literal; nothing for a host name, or for a port
// that is no valid port number (the resolver then reports it).
std::optional<tcp::endpoint> literal_endpoint(const Endpoint& endpoint) {
  if (!endpoint.host_is_address) return std::nullopt;
  boost::system::error_code error;
  const asio::ip::address address = asio::ip::make_address(endpoint.host, error);
  unsigned short port = 0;
  const char* const port_end = endpoint.port.data() + endpoint.port.size();
  const auto [parsed_end, parse_error] = std::from_chars(endpoint.port.data(), port_end, port);
  if (error || parse_error != std::errc() || parsed_end != port_end) return std::nullopt;
  return tcp::endpoint(address, port);
}

// The addresses to connect to. An address literal needs no resolution (nor
// the resolver's thread). The resolver is not covered by the stream's
// deadline, so a timer cancels it; the handler owns what it touches: it may
// run after this frame is gone.
asio::awaitable<std::vector<tcp::endpoint>> resolve_host(const Endpoint& endpoint,
                                                         const Deadline& deadline) {
  if (const std::optional<tcp::endpoint> literal = literal_endpoint(endpoint)) {
    co_return std::vector<tcp::endpoint>{*literal};
  }
  const auto executor = co_await asio::this_coro::executor;
  auto resolver = std::make_shared<tcp::resolver>(executor);
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer timer(executor, deadline.time);
  timer.async_wait([resolver, expired](const boost::system::error_code& error) {
    if (!error) {
      *expired = true;
      resolver->cancel();
    }
  });
  auto [error, results] = co_await resolver->async_resolve(endpoint.host, endpoint.port, kNoThrow);
  timer.cancel();
  if (*expired) throw TimedOut(deadline.expiry_message);
  throw_if_failed(error, deadline, "resolving", endpoint);
  std::vector<tcp::endpoint> addresses;
  for (const auto& entry : results) addresses.push_back(entry.endpoint());
  co_return addresses;
}

// Why a certificate is refused, in words a user can act on.
std::string certificate_problem(int verify_error) {
  switch (verify_error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "its certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "its certificate is not valid yet";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "its certificate is issued by an unknown authority";
    default:
      return std::string("its certificate was refused (") +
             X509_verify_cert_error_string(verify_error) + ")";
  }
}

// The pool's name for an origin. The scheme is always https and the
// certificate checks are the process's one TLS context, so the host (without
// case) and the port tell origins apart; a TLS session is kept under the same
// name, so it is only offered to the host name it was verified for.
std::string origin_key(const Endpoint& endpoint) {
  return ascii_str_to_lower(endpoint.host) + ' ' + endpoint.port;
}

struct SessionFree {
  void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};
using SessionPtr = std::unique_ptr<SSL_SESSION, SessionFree>;

asio::execution_context* context_of(const asio::any_io_executor& executor) {
  return &asio::query(executor, asio::execution::context_as_t<asio::execution_context&>());
}

// Whether an idle connection can still carry a request: the server has
// neither closed it nor sent anything unasked (a TLS close alert, say). Looks
// at the socket without waiting and without taking anything from it.
bool still_open(Stream& stream) {
  auto& socket = beast::get_lowest_layer(stream).socket();
  boost::system::error_code error;
  socket.non_blocking(true, error);
  if (error) return false;
  char byte = 0;
  socket.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
  boost::system::error_code ignored;
  socket.non_blocking(false, ignored);
  return error == asio::error::would_block;
}

}  // namespace

struct ConnectionPool::Impl {
  struct Idle {
    std::string key;
    asio::any_io_executor executor;
    asio::execution_context* context = nullptr;
    std::unique_ptr<Stream> stream;
    Clock::time_point since;
  };

  mutable std::mutex mutex;
  std::vector<Idle> idle;                                   // oldest first
  std::map<std::string, std::vector<SessionPtr>> sessions;  // oldest first
  // The io_contexts whose shutdown tells this pool to close their connections.
  std::set<asio::execution_context*> watched;
};

// What the exchange does with a pool; the pool's state stays out of the header.
struct ConnectionPoolAccess {
  static std::unique_ptr<Stream> take(ConnectionPool& pool, const std::string& key,
                                      const asio::any_io_executor& executor);
  static void give_back(ConnectionPool& pool, const std::string& key,
                        const asio::any_io_executor& executor, std::unique_ptr<Stream> stream);
  static SessionPtr take_session(ConnectionPool& pool, const std::string& key);
  static void keep_session(ConnectionPool& pool, const std::string& key, SessionPtr session);
  static void drop_context(ConnectionPool& pool, asio::execution_context* context);
};

namespace {

// Closes pools' idle connections of an io_context when it shuts down: a socket
// must go before the io_context it belongs to, and a pool may outlive the
// io_context of the caller's pending operations. Services shut down before any
// of them is destroyed, so the sockets' own service is still there.
class ContextWatch : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit ContextWatch(asio::execution_context& context) : service(context) {}

  void watch(std::weak_ptr<ConnectionPool> pool) {
    std::lock_guard lock(mutex_);
    std::erase_if(pools_, [](const auto& known) { return known.expired(); });
    pools_.push_back(std::move(pool));
  }

 private:
  void shutdown() override {
    std::vector<std::weak_ptr<ConnectionPool>> pools;
    {
      std::lock_guard lock(mutex_);
      pools.swap(pools_);
    }
    for (const auto& weak : pools) {
      if (const auto pool = weak.lock()) ConnectionPoolAccess::drop_context(*pool, &context());
    }
  }

  std::mutex mutex_;
  std::vector<std::weak_ptr<ConnectionPool>> pools_;
};

}  // namespace

namespace {

// Whether the io_context of an executor is at rest: it has run and returned,
// or been stopped, so none of its handlers can touch a connection that moves
// elsewhere. Other kinds of executor never are.
bool at_rest(const asio::any_io_executor& executor) {
  const auto* loop = executor.target<asio::io_context::executor_type>();
  return loop != nullptr && loop->context().stopped();
}

// Moves an idle connection to `executor`'s loop: the socket's descriptor and
// the TLS state go to a new stream there. Only a connection that holds
// nothing received and not yet read can move (the new stream starts with
// empty buffers); nothing when it cannot.
std::unique_ptr<Stream> move_to(std::unique_ptr<Stream> stream,
                                const asio::any_io_executor& executor) {
  SSL* const ssl = stream->native_handle();
  if (SSL_pending(ssl) != 0 || BIO_ctrl_pending(SSL_get_rbio(ssl)) != 0) return nullptr;
  tcp::socket& old_socket = beast::get_lowest_layer(*stream).socket();
  boost::system::error_code error;
  const tcp::endpoint local = old_socket.local_endpoint(error);
  if (error) return nullptr;
  const tcp::socket::native_handle_type descriptor = old_socket.release(error);
  if (error) return nullptr;
  tcp::socket socket(executor);
  socket.assign(local.protocol(), descriptor, error);
  if (error) {
    ::close(descriptor);
    return nullptr;
  }
  // The new stream takes a reference of its own to the TLS state (and puts new
  // buffers between it and the socket); the old one lets go of its own.
  SSL_up_ref(ssl);
  auto moved = std::make_unique<Stream>(beast::tcp_stream(std::move(socket)), ssl);
  stream.reset();
  return moved;
}

}  // namespace

std::unique_ptr<Stream> ConnectionPoolAccess::take(ConnectionPool& pool, const std::string& key,
                                                   const asio::any_io_executor& executor) {
  ConnectionPool::Impl& impl = *pool.impl_;
  asio::execution_context* const context = context_of(executor);
  std::vector<std::unique_ptr<Stream>> closed;  // closed once the lock is let go
  std::unique_ptr<Stream> found;
  std::unique_ptr<Stream> elsewhere;  // found on a loop at rest, still to move
  {
    std::lock_guard lock(impl.mutex);
    const Clock::time_point now = Clock::now();
    // The newest first: it is the least likely to have been closed by the server.
    for (std::size_t i = impl.idle.size(); i-- > 0;) {
      ConnectionPool::Impl::Idle& entry = impl.idle[i];
      if (entry.context != context) continue;
      const bool expired = now - entry.since > kIdleConnectionLifetime;
      const bool wanted = !found && !expired && entry.key == key && entry.executor == executor;
      if (!expired && !wanted) continue;
      if (wanted && still_open(*entry.stream)) {
        found = std::move(entry.stream);
      } else {
        closed.push_back(std::move(entry.stream));
      }
      impl.idle.erase(impl.idle.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (found) return found;
    for (std::size_t i = impl.idle.size(); i-- > 0;) {
      ConnectionPool::Impl::Idle& entry = impl.idle[i];
      if (entry.key != key || entry.context == context || !at_rest(entry.executor) ||
          now - entry.since > kIdleConnectionLifetime || !still_open(*entry.stream)) {
        continue;
      }
      elsewhere = std::move(entry.stream);
      impl.idle.erase(impl.idle.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (!elsewhere) return nullptr;
  return move_to(std::move(elsewhere), executor);
}

void ConnectionPoolAccess::give_back(ConnectionPool& pool, const std::string& key,
                                     const asio::any_io_executor& executor,
                                     std::unique_ptr<Stream> stream) {
  ConnectionPool::Impl& impl = *pool.impl_;
  asio::execution_context* const context = context_of(executor);
  std::unique_ptr<Stream> closed;
  bool first_of_context = false;
  {
    std::lock_guard lock(impl.mutex);
    std::size_t same = 0;
    auto oldest = impl.idle.end();
    for (auto entry = impl.idle.begin(); entry != impl.idle.end(); ++entry) {
      if (entry->key != key || entry->executor != executor) continue;
      if (same++ == 0) oldest = entry;
    }
    if (same >= kMaxIdleConnectionsPerOrigin) {
      closed = std::move(oldest->stream);
      impl.idle.erase(oldest);
    }
    impl.idle.push_back({key, executor, context, std::move(stream), Clock::now()});
    first_of_context = impl.watched.insert(context).second;
  }
  if (first_of_context) asio::use_service<ContextWatch>(*context).watch(pool.weak_from_this());
}

SessionPtr ConnectionPoolAccess::take_session(ConnectionPool& pool, const std::string& key) {
  ConnectionPool::Impl& impl = *pool.impl_;
  std::lock_guard lock(impl.mutex);
  const auto kept = impl.sessions.find(key);
  if (kept == impl.sessions.end() || kept->second.empty()) return nullptr;
  std::vector<SessionPtr>& sessions = kept->second;
  // A TLS 1.3 ticket is meant for one connection: taken, the newest first (the
  // connection that uses it brings fresh ones). An earlier version's session
  // may be resumed again and again: a copy is handed out (the connection marks
  // its own as not resumable when it ends without close_notify).
  if (SSL_SESSION_get_protocol_version(sessions.back().get()) < TLS1_3_VERSION) {
    return SessionPtr(SSL_SESSION_dup(sessions.back().get()));
  }
  SessionPtr session = std::move(sessions.back());
  sessions.pop_back();
  return session;
}

void ConnectionPoolAccess::keep_session(ConnectionPool& pool, const std::string& key,
                                        SessionPtr session) {
  ConnectionPool::Impl& impl = *pool.impl_;
  std::vector<SessionPtr> dropped;  // freed once the lock is let go
  std::lock_guard lock(impl.mutex);
  std::vector<SessionPtr>& sessions = impl.sessions[key];
  // A new TLS 1.2 session replaces the old one; tickets add up to the bound.
  if (SSL_SESSION_get_protocol_version(session.get()) < TLS1_3_VERSION) {
    for (SessionPtr& old : sessions) dropped.push_back(std::move(old));
    sessions.clear();
  } else if (sessions.size() >= kMaxTlsSessionsPerOrigin) {
    dropped.push_back(std::move(sessions.front()));
    sessions.erase(sessions.begin());
  }
  sessions.push_back(std::move(session));
}

void ConnectionPoolAccess::drop_context(ConnectionPool& pool, asio::execution_context* context) {
  ConnectionPool::Impl& impl = *pool.impl_;
  std::vector<ConnectionPool::Impl::Idle> closed;
  std::lock_guard lock(impl.mutex);
  impl.watched.erase(context);
  for (auto entry = impl.idle.begin(); entry != impl.idle.end();) {
    if (entry->context == context) {
      closed.push_back(std::move(*entry));
      entry = impl.idle.erase(entry);
    } else {
      ++entry;
    }
  }
}

ConnectionPool::ConnectionPool() : impl_(std::make_unique<Impl>()) {}
ConnectionPool::~ConnectionPool() = default;

std::size_t ConnectionPool::idle_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->idle.size();
}

namespace {

// Where the sessions of one connection go: set on the SSL object when it is
// made, freed with it (OpenSSL calls free_session_sink).
struct SessionSink {
  std::weak_ptr<ConnectionPool> pool;
  std::string key;
};

void free_session_sink(void*, void* sink, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<SessionSink*>(sink);
}

int session_sink_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &free_session_sink);
  return index;
}

void set_session_sink(SSL* ssl, const std::shared_ptr<ConnectionPool>& pool, std::string key) {
  auto sink = std::make_unique<SessionSink>(SessionSink{pool, std::move(key)});
  if (SSL_set_ex_data(ssl, session_sink_index(), sink.get()) == 1) sink.release();
}

// OpenSSL's new-session callback: a session (a TLS 1.3 ticket, or a TLS 1.2
// session at the end of its handshake) of a verified connection goes to its
// pool. A copy is kept: OpenSSL marks the connection's own session as not
// resumable when the connection ends without close_notify, as the client's do.
int keep_new_session(SSL* ssl, SSL_SESSION* session) {
  const auto* sink = static_cast<const SessionSink*>(SSL_get_ex_data(ssl, session_sink_index()));
  if (sink == nullptr || SSL_get_verify_result(ssl) != X509_V_OK) return 0;
  const std::shared_ptr<ConnectionPool> pool = sink->pool.lock();
  if (!pool || SSL_SESSION_is_resumable(session) != 1) return 0;
  SessionPtr copy(SSL_SESSION_dup(session));
  if (copy) ConnectionPoolAccess::keep_session(*pool, sink->key, std::move(copy));
  return 0;
}

// A resumed handshake does not verify the certificate again: OpenSSL takes the
// verdict and the certificate from the session. Sessions are only offered to
// the host name and port they were made for, with the one verification
// setting of the process; this checks the session's record all the same.
void check_resumed_session(Stream& stream, const Endpoint& endpoint) {
  SSL* const ssl = stream.native_handle();
  if (SSL_session_reused(ssl) != 1) return;
  X509* const certificate = SSL_get0_peer_certificate(ssl);
  const bool for_host =
      certificate != nullptr &&
      (endpoint.host_is_address ? X509_check_ip_asc(certificate, endpoint.host.c_str(), 0) == 1
                                : X509_check_host(certificate, endpoint.host.data(),
                                                  endpoint.host.size(), 0, nullptr) == 1);
  if (SSL_get_verify_result(ssl) != X509_V_OK || !for_host) {
    throw TlsError("TLS handshake with " + endpoint.host_header +
                       " failed: the resumed session's certificate is not verified for it",
                   {}, endpoint.host_header);
  }
}

asio::awaitable<std::unique_ptr<Stream>> open_connection(const Endpoint& endpoint,
                                                         const Deadline& deadline,
                                                         ConnectionPool* pool,
                                                         const TrustSettings& trust) {
  ssl::context& context = tls_context(trust);
  const auto addresses = co_await resolve_host(endpoint, deadline);
  auto stream = std::make_unique<Stream>(co_await asio::this_coro::executor, context);
  // SNI carries names only; an address literal is verified against the certificate's IP entries.
  if (!endpoint.host_is_address &&
      SSL_set_tlsext_host_name(stream->native_handle(), endpoint.host.c_str()) != 1) {
    throw TlsError("setting up TLS for " + endpoint.host_header + " failed", {},
                   endpoint.host_header);
  }
  if (pool != nullptr) {
    const SessionPtr session = ConnectionPoolAccess::take_session(*pool, origin_key(endpoint));
    // A session that cannot be set only costs a full handshake.
    if (session) SSL_set_session(stream->native_handle(), session.get());
    set_session_sink(stream->native_handle(), pool->shared_from_this(), origin_key(endpoint));
  }
  // OpenSSL's own message for a refused certificate is only "certificate verify
  // failed"; the callback keeps the reason. It may be called while the stream
  // lives, so it owns what it writes to.
  auto refusal = std::make_shared<std::string>();
  stream->set_verify_callback(
      [refusal, matches_host = ssl::host_name_verification(endpoint.host),
       host = endpoint.host_header](bool preverified, ssl::verify_context& context) mutable {
        if (!preverified) {
          if (refusal->empty()) {
            *refusal = certificate_problem(X509_STORE_CTX_get_error(context.native_handle()));
          }
          return false;
        }
        if (!matches_host(preverified, context)) {
          *refusal = "its certificate is not for " + host;
          return false;
        }
        return true;
      });

  beast::get_lowest_layer(*stream).expires_at(deadline.time);
  auto [connect_error, connected] =
      co_await beast::get_lowest_layer(*stream).async_connect(addresses, kNoThrow);
  throw_if_failed(connect_error, deadline, "connecting to", endpoint);
  // The request follows the handshake's last flight at once; Nagle's algorithm
  // would hold it back until that flight is acknowledged.
  boost::system::error_code ignored;
  beast::get_lowest_layer(*stream).socket().set_option(tcp::no_delay(true), ignored);

  beast::get_lowest_layer(*stream).expires_at(deadline.time);
  auto [handshake_error] = co_await stream->async_handshake(ssl::stream_base::client, kNoThrow);
  if (handshake_error && handshake_error != beast::error::timeout && !refusal->empty()) {
    throw TlsError("TLS handshake with " + endpoint.host_header + " failed: " + *refusal,
                   handshake_error, endpoint.host_header);
  }
  if (handshake_error && handshake_error != beast::error::timeout) {
    throw TlsError(
        "TLS handshake with " + endpoint.host_header + " failed: " + handshake_error.message(),
        handshake_error, endpoint.host_header);
  }
  throw_if_failed(handshake_error, deadline, "TLS handshake with", endpoint);
  check_resumed_session(*stream, endpoint);
  co_return stream;
}

asio::awaitable<boost::system::error_code> send_request(Stream& stream, const Endpoint& endpoint,
                                                        const ExchangeRequest& request,
                                                        bool with_cookies,
                                                        const Deadline& deadline) {
  http::request<http::empty_body> message{http::verb::get, endpoint.target, 11};
  message.set(http::field::host, endpoint.host_header);
  for (const auto& [name, value] : request.headers) message.insert(name, value);
  if (with_cookies && request.cookie_header) {
    message.insert(http::field::cookie, *request.cookie_header);
  }
  beast::get_lowest_layer(stream).expires_at(deadline.time);
  auto [error, written] = co_await http::async_write(stream, message, kNoThrow);
  co_return error;
}

// One hop's connection and what has been read from it.
struct Hop {
  std::unique_ptr<Stream> stream;
  beast::flat_buffer buffer;
  std::optional<Parser> parser;
  bool reused = false;
};

// Reads the head of the final response into `hop.parser`, made anew for each
// head: informational (1xx) heads such as "100 Continue" come before the
// answer and are skipped; a status below 100 is no HTTP status. Returns the
// read's failure; `hop.parser->got_some()` and the buffer tell whether any of
// the answer had arrived.
asio::awaitable<boost::system::error_code> read_final_head(Hop& hop, const Endpoint& endpoint,
                                                           const Deadline& deadline) {
  for (;;) {
    hop.parser.emplace();
    hop.parser->body_limit(kMaxBodyBytes);
    hop.parser->header_limit(kHeaderLimit);
    beast::get_lowest_layer(*hop.stream).expires_at(deadline.time);
    auto [error, read] =
        co_await http::async_read_header(*hop.stream, hop.buffer, *hop.parser, kNoThrow);
    if (error) co_return error;
    const unsigned status = hop.parser->get().result_int();
    if (status < 100) {
      throw TransportError("the response from " + endpoint.host_header +
                               " has the invalid status " + std::to_string(status),
                           {}, endpoint.host_header);
    }
    if (status >= 200) co_return error;
  }
}

// How a kept connection that the server has closed shows: the end of the
// stream (with or without TLS close_notify) or a reset, on the write or on the
// read of the answer's first byte.
bool is_closed_connection(const boost::system::error_code& error) {
  return error == http::error::end_of_stream || error == asio::error::eof ||
         error == ssl::error::stream_truncated || error == asio::error::connection_reset ||
         error == asio::error::connection_aborted || error == asio::error::broken_pipe;
}

// Sends the request on a kept connection of the pool or a new one and reads
// the final head. A kept connection that turns out closed before any byte of
// the answer arrived is replaced once by a new connection.
asio::awaitable<void> send_and_read_head(Hop& hop, ConnectionPool* pool,
                                         const asio::any_io_executor& executor,
                                         const Endpoint& endpoint, const ExchangeRequest& request,
                                         bool with_cookies, const Deadline& deadline) {
  const std::string key = origin_key(endpoint);
  bool may_reuse = pool != nullptr;
  for (;;) {
    hop.stream.reset();
    hop.buffer.clear();
    hop.parser.reset();
    if (may_reuse) hop.stream = ConnectionPoolAccess::take(*pool, key, executor);
    hop.reused = hop.stream != nullptr;
    if (!hop.reused) hop.stream = co_await open_connection(endpoint, deadline, pool, request.trust);

    std::string_view step = "sending the request to";
    boost::system::error_code error =
        co_await send_request(*hop.stream, endpoint, request, with_cookies, deadline);
    if (!error) {
      step = "reading the response from";
      error = co_await read_final_head(hop, endpoint, deadline);
    }
    if (!error) co_return;
    const bool nothing_arrived = hop.buffer.size() == 0 && (!hop.parser || !hop.parser->got_some());
    if (hop.reused && nothing_arrived && is_closed_connection(error)) {
      may_reuse = false;
      continue;
    }
    throw_if_failed(error, deadline, step, endpoint);
  }
}

asio::awaitable<void> read_body(Hop& hop, const Endpoint& endpoint, const Deadline& deadline) {
  if (hop.parser->is_done()) co_return;
  beast::get_lowest_layer(*hop.stream).expires_at(deadline.time);
  auto [error, read] = co_await http::async_read(*hop.stream, hop.buffer, *hop.parser, kNoThrow);
  // A body that runs to the end of the connection ends at a close without TLS
  // close_notify; many servers close that way, and the parser still checks the
  // framing (a short Content-Length body stays an error).
  if (error == ssl::error::stream_truncated) hop.parser->put_eof(error);
  throw_if_failed(error, deadline, "reading the response from", endpoint);
}

// Gives the hop's connection back to the pool when its answer has been read
// whole and the server keeps the connection open: HTTP/1.1 without
// "Connection: close", or HTTP/1.0 with keep-alive, and a body not framed by
// closing (Beast's keep_alive() covers all three). Anything left unread, in
// the buffer or in OpenSSL's, means the server sent more than the answer; such
// a connection is closed.
void give_back_if_reusable(Hop& hop, ConnectionPool* pool, const asio::any_io_executor& executor,
                           const Endpoint& endpoint) {
  if (pool == nullptr || !hop.parser->is_done() || !hop.parser->keep_alive() ||
      hop.buffer.size() != 0 || SSL_pending(hop.stream->native_handle()) != 0) {
    return;
  }
  ConnectionPoolAccess::give_back(*pool, origin_key(endpoint), executor, std::move(hop.stream));
}

// For an answer whose body is not wanted (a redirect, a declined final
// answer): a body framed by its length or in chunks, no longer than error
// pages and redirect notes are, is read to its end and dropped, so that the
// connection can be kept. A longer body, one that runs to the end of the
// connection, or any failure on the way closes the connection instead, which
// costs the exchange nothing: its answer is known.
asio::awaitable<void> finish_without_body(Hop& hop, ConnectionPool* pool,
                                          const asio::any_io_executor& executor,
                                          const Endpoint& endpoint, const Deadline& deadline) {
  if (pool == nullptr) co_return;
  if (!hop.parser->is_done()) {
    const auto length = hop.parser->content_length();
    if (!hop.parser->chunked() && !(length && *length <= kMaxSkippedBodyBytes)) co_return;
    // Chunks count against the limit as they come.
    hop.parser->body_limit(kMaxSkippedBodyBytes);
    beast::get_lowest_layer(*hop.stream).expires_at(deadline.time);
    auto [error, read] = co_await http::async_read(*hop.stream, hop.buffer, *hop.parser, kNoThrow);
    if (error) co_return;
  }
  give_back_if_reusable(hop, pool, executor, endpoint);
}

std::vector<Cookie> cookies_set_by(const http::response<http::string_body>& response) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::vector<Cookie> cookies;
  for (auto [field, end] = response.equal_range(http::field::set_cookie); field != end; ++field) {
    auto cookie = parse_set_cookie(field->value(), now);
    if (cookie && !cookie->expired) {
      cookies.push_back({std::move(cookie->name), std::move(cookie->value)});
    }
  }
  return cookies;
}

// Beast's reason() puts the standard phrase in place of an empty one, but the
// phrase is wanted exactly as sent, so the stored one is read.
struct RawReason : http::fields {
  static std::string_view of(const http::fields& fields) {
    return (fields.*&RawReason::get_reason_impl)();
  }
};

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

boost::urls::url redirect_target(const boost::urls::url& current, std::string_view location,
                                 const Endpoint& endpoint) {
  auto reference = boost::urls::parse_uri_reference(location);
  boost::urls::url next;
  if (!reference || !boost::urls::resolve(current, *reference, next)) {
    throw TransportError("a redirect from " + endpoint.host_header + " has an invalid Location", {},
                         endpoint.host_header);
  }
  next.remove_fragment();
  if (next.scheme_id() != boost::urls::scheme::https) {
    throw TransportError(
        "a redirect from " + endpoint.host_header + " to a non-HTTPS address was refused", {},
        endpoint.host_header);
  }
  return next;
}

}  // namespace

asio::awaitable<std::optional<std::string>> perform_exchange(ExchangeRequest request,
                                                             HeadHandler on_final_head) {
  const Deadline deadline{Clock::now() + request.time_limit,
                          timeout_description(request.time_limit)};
  auto parsed = boost::urls::parse_uri(request.url);
  if (!parsed) throw Error("the request address is malformed");
  if (request.cookie_header && request.cookie_header->size() > kMaxCookieHeaderBytes) {
    throw Error("the session's cookies take " + std::to_string(request.cookie_header->size()) +
                " bytes, more than the " + std::to_string(kMaxCookieHeaderBytes) +
                " bytes a request can carry");
  }
  // Held for the whole exchange, whatever happens to its owner meanwhile.
  const std::shared_ptr<ConnectionPool> kept = request.connections;
  ConnectionPool* const pool = kept.get();
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  boost::urls::url url(*parsed);
  const Endpoint origin = endpoint_of(url);
  std::vector<Cookie> cookies;
  for (int redirects = 0;; ++redirects) {
    const Endpoint endpoint = endpoint_of(url);
    // The session's cookies are the API host's: another host never sees them,
    // nor sets them (a host on the redirect path could otherwise plant a
    // session of its choosing).
    const bool at_origin = same_origin(endpoint, origin);
    Hop hop;
    co_await send_and_read_head(hop, pool, executor, endpoint, request, at_origin, deadline);
    const auto& response = hop.parser->get();
    std::vector<Cookie> hop_cookies;
    if (at_origin) hop_cookies = cookies_set_by(response);
    cookies.insert(cookies.end(), hop_cookies.begin(), hop_cookies.end());

    const unsigned status = response.result_int();
    const auto location = response.find(http::field::location);
    if (is_redirect(status) && location != response.end()) {
      if (redirects == kMaxRedirects) {
        throw TransportError("too many redirects (more than " + std::to_string(kMaxRedirects) + ")",
                             {}, endpoint.host_header);
      }
      url = redirect_target(url, location->value(), endpoint);
      co_await finish_without_body(hop, pool, executor, endpoint, deadline);
      continue;
    }

    ResponseHead head;
    head.status = status;
    head.reason = RawReason::of(response);
    const auto content_type = response.find(http::field::content_type);
    if (content_type != response.end()) head.content_type = content_type->value();
    const auto retry_after = response.find(http::field::retry_after);
    if (retry_after != response.end()) head.retry_after = retry_after->value();
    head.host = endpoint.host_header;
    head.cookies = std::move(cookies);
    head.final_cookies = std::move(hop_cookies);
    if (!on_final_head(head)) {
      co_await finish_without_body(hop, pool, executor, endpoint, deadline);
      co_return std::nullopt;
    }

    co_await read_body(hop, endpoint, deadline);
    give_back_if_reusable(hop, pool, executor, endpoint);
    std::string body = hop.parser->release().body();
    co_return body;
  }
}

}  // namespace velmora::internal
