// The one place where Boost.Beast is used: keeping it here keeps the slow
// template instantiations out of every other source file.
#include "velmora/internal/transport.hpp"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/as_tuple.hpp>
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
#include <memory>
#include <optional>
#include <vector>

#include "velmora/ascii.hpp"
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

// One context for the process: loading the trust store is the costly part of
// setting up TLS, and the context holds no per-connection state.
ssl::context& tls_context() {
  static ssl::context context = [] {
    ssl::context created(ssl::context::tls_client);
    created.set_default_verify_paths();
    created.set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(created.native_handle(), TLS1_2_VERSION);
    return created;
  }();
  return context;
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
    throw Error("the response from " + endpoint.host_header + " is larger than " +
                std::to_string(kMaxBodyBytes >> 20) + " MiB, the most a response may hold");
  }
  if (error == http::error::header_limit) {
    throw Error("the response head from " + endpoint.host_header + " is larger than " +
                std::to_string(kHeaderLimit >> 10) + " KiB");
  }
  throw Error(std::string(step) + " " + endpoint.host_header + " failed: " + error.message());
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

asio::awaitable<std::unique_ptr<Stream>> open_connection(const Endpoint& endpoint,
                                                         const Deadline& deadline) {
  const auto addresses = co_await resolve_host(endpoint, deadline);
  auto stream = std::make_unique<Stream>(co_await asio::this_coro::executor, tls_context());
  // SNI carries names only; an address literal is verified against the certificate's IP entries.
  if (!endpoint.host_is_address &&
      SSL_set_tlsext_host_name(stream->native_handle(), endpoint.host.c_str()) != 1) {
    throw Error("setting up TLS for " + endpoint.host_header + " failed");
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
    throw Error("TLS handshake with " + endpoint.host_header + " failed: " + *refusal);
  }
  throw_if_failed(handshake_error, deadline, "TLS handshake with", endpoint);
  co_return stream;
}

asio::awaitable<void> send_request(Stream& stream, const Endpoint& endpoint,
                                   const ExchangeRequest& request, bool with_cookies,
                                   const Deadline& deadline) {
  http::request<http::empty_body> message{http::verb::get, endpoint.target, 11};
  message.set(http::field::host, endpoint.host_header);
  for (const auto& [name, value] : request.headers) message.insert(name, value);
  if (with_cookies && request.cookie_header) {
    message.insert(http::field::cookie, *request.cookie_header);
  }
  beast::get_lowest_layer(stream).expires_at(deadline.time);
  auto [error, written] = co_await http::async_write(stream, message, kNoThrow);
  throw_if_failed(error, deadline, "sending the request to", endpoint);
}

// Reads the head of the final response into `parser`, made anew for each
// head: informational (1xx) heads such as "100 Continue" come before the
// answer and are skipped; a status below 100 is no HTTP status.
asio::awaitable<void> read_final_head(Stream& stream, beast::flat_buffer& buffer,
                                      std::optional<Parser>& parser, const Endpoint& endpoint,
                                      const Deadline& deadline) {
  for (;;) {
    parser.emplace();
    parser->body_limit(kMaxBodyBytes);
    parser->header_limit(kHeaderLimit);
    beast::get_lowest_layer(stream).expires_at(deadline.time);
    auto [error, read] = co_await http::async_read_header(stream, buffer, *parser, kNoThrow);
    throw_if_failed(error, deadline, "reading the response from", endpoint);
    const unsigned status = parser->get().result_int();
    if (status < 100) {
      throw Error("the response from " + endpoint.host_header + " has the invalid status " +
                  std::to_string(status));
    }
    if (status >= 200) co_return;
  }
}

asio::awaitable<void> read_body(Stream& stream, beast::flat_buffer& buffer, Parser& parser,
                                const Endpoint& endpoint, const Deadline& deadline) {
  if (parser.is_done()) co_return;
  beast::get_lowest_layer(stream).expires_at(deadline.time);
  auto [error, read] = co_await http::async_read(stream, buffer, parser, kNoThrow);
  // A body that runs to the end of the connection ends at a close without TLS
  // close_notify; many servers close that way, and the parser still checks the
  // framing (a short Content-Length body stays an error).
  if (error == ssl::error::stream_truncated) parser.put_eof(error);
  throw_if_failed(error, deadline, "reading the response from", endpoint);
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
    throw Error("a redirect from " + endpoint.host_header + " has an invalid Location");
  }
  next.remove_fragment();
  if (next.scheme_id() != boost::urls::scheme::https) {
    throw Error("a redirect from " + endpoint.host_header + " to a non-HTTPS address was refused");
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
  boost::urls::url url(*parsed);
  const Endpoint origin = endpoint_of(url);
  std::vector<Cookie> cookies;
  for (int redirects = 0;; ++redirects) {
    const Endpoint endpoint = endpoint_of(url);
    // The session's cookies are the API host's: another host never sees them,
    // nor sets them (a host on the redirect path could otherwise plant a
    // session of its choosing).
    const bool at_origin = same_origin(endpoint, origin);
    auto stream = co_await open_connection(endpoint, deadline);
    co_await send_request(*stream, endpoint, request, at_origin, deadline);

    beast::flat_buffer buffer;
    std::optional<Parser> parser;
    co_await read_final_head(*stream, buffer, parser, endpoint, deadline);
    const auto& response = parser->get();
    std::vector<Cookie> hop_cookies;
    if (at_origin) hop_cookies = cookies_set_by(response);
    cookies.insert(cookies.end(), hop_cookies.begin(), hop_cookies.end());

    const unsigned status = response.result_int();
    const auto location = response.find(http::field::location);
    if (is_redirect(status) && location != response.end()) {
      if (redirects == kMaxRedirects) {
        throw Error("too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
      }
      url = redirect_target(url, location->value(), endpoint);
      continue;
    }

    ResponseHead head;
    head.status = status;
    head.reason = RawReason::of(response);
    const auto content_type = response.find(http::field::content_type);
    if (content_type != response.end()) head.content_type = content_type->value();
    head.cookies = std::move(cookies);
    head.final_cookies = std::move(hop_cookies);
    if (!on_final_head(head)) co_return std::nullopt;

    co_await read_body(*stream, buffer, *parser, endpoint, deadline);
    std::string body = parser->release().body();
    co_return body;
  }
}

}  // namespace velmora::internal
