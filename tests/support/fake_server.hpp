// File: an HTTPS server for tests, standing in for the API and the mapping host.
//
// It listens on 127.0.0.1 (or ::1) on a port of its own, runs on a thread of its own in
// the test process, and answers each request target with a scripted response:
// any status and reason phrase, any headers (Set-Cookie, Location and
// Retry-After included), any body, with delays before the head and before the
// body, framed by Content-Length or by closing the connection. Targets without
// a script get 404 Not Found. Every request is recorded (method, target,
// headers in order, and which connection brought it). Its certificate comes
// from the trusted test authority unless asked otherwise.
//
// Connections are kept open between requests (HTTP/1.1 keep-alive) unless an
// answer says otherwise; the server counts the connections it accepted and
// the TLS handshakes, resumed ones apart. A simulated network adds a delay to
// every handshake and to every answer, as round trips over a distance would.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::testing {

/** A request as the server received it. */
struct RecordedRequest {
  std::string method;
  std::string target;
  /** Header fields in the order received, names as spelled on the wire. */
  std::vector<std::pair<std::string, std::string>> headers;
  /** The connection that brought it: 1 for the first one the server accepted, and so on. */
  std::size_t connection = 0;
  /** How many requests came on the same connection before this one (0: a new connection). */
  std::size_t earlier_on_connection = 0;

  /** The first value of a header (name compared without case), or "" when absent. */
  std::string header(std::string_view name) const;
  /** How many fields of that name the request had. */
  std::size_t header_count(std::string_view name) const;
};

/** A scripted answer. */
struct FakeResponse {
  /** How the end of the body is marked. */
  enum class Framing { kContentLength, kConnectionClose };

  unsigned status = 200;
  std::string reason = "OK";
  /** The protocol version of the status line, e.g. "1.0". */
  std::string http_version = "1.1";
  /** Informational heads sent before this one, e.g. "HTTP/1.1 100 Continue\r\n\r\n". */
  std::string interim_heads;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds head_delay{0};
  std::chrono::milliseconds body_delay{0};
  Framing framing = Framing::kContentLength;
  /**
   * Closes the connection after this answer without saying so in the head, as
   * a server that ends idle connections does; the client learns it only when it
   * tries the connection again.
   */
  bool close_after = false;
  /** Closes the connection when the request has arrived, without answering at all. */
  bool hang_up = false;

  /** 200 OK with Content-Type application/json and the given body. */
  static FakeResponse json(std::string body);
  /** A redirect to `location`. */
  static FakeResponse redirect(std::string location, unsigned status = 302,
                               std::string reason = "Found");

  FakeResponse& with_status(unsigned new_status, std::string new_reason);
  FakeResponse& with_header(std::string name, std::string value);
  FakeResponse& with_cookie(std::string set_cookie);
};

/** Which certificate the server presents. */
enum class ServerIdentity {
  /** Issued by the trusted test authority for localhost and 127.0.0.1. */
  kTrusted,
  /** Issued by an authority that nobody trusts. */
  kUnknownAuthority,
  /** Issued by the trusted authority, but for another host name only. */
  kWrongName,
  /** Issued by the trusted authority for localhost and 127.0.0.1, but expired. */
  kExpired,
};

/** Delays that stand for the distance between client and server. */
struct SimulatedNetwork {
  /** Added before each TLS handshake completes (e.g. two round trips: TCP and TLS). */
  std::chrono::milliseconds handshake{0};
  /** Added before each answer's head (e.g. one round trip and the service's own time). */
  std::chrono::milliseconds answer{0};
};

class FakeServer {
 public:
  using Handler = std::function<FakeResponse(const RecordedRequest&)>;

  /** Listens on `address` (an IPv4 or IPv6 loopback literal) on a port of its own. */
  explicit FakeServer(ServerIdentity identity = ServerIdentity::kTrusted,
                      const std::string& address = "127.0.0.1");
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  unsigned short port() const;
  /** "https://127.0.0.1:<port>", or "https://[::1]:<port>" on IPv6. */
  std::string origin() const;

  /** Answers requests for exactly this target (path and query) with `response`. */
  void on(std::string target, FakeResponse response);
  /** Answers requests for exactly this target with what `handler` returns. */
  void on(std::string target, Handler handler);

  /** Every request received so far, in order. */
  std::vector<RecordedRequest> requests() const;
  /** How many requests for this target were received. */
  std::size_t count(std::string_view target) const;

  /** How many connections the server accepted so far. */
  std::size_t connections() const;
  /** How many TLS handshakes completed so far, resumed ones included. */
  std::size_t handshakes() const;
  /** How many of those resumed an earlier session instead of a full handshake. */
  std::size_t resumed_handshakes() const;

  /** Delays every handshake and answer from now on (connections already open too). */
  void simulate_network(SimulatedNetwork delays);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/** A port on 127.0.0.1 where nothing listens (connections are refused). */
unsigned short unused_port();

/**
 * A socket on 127.0.0.1 that listens but never accepts or answers: connections
 * complete and then hear nothing.
 */
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  unsigned short port() const { return port_; }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

}  // namespace velmora::testing
