// File: an HTTPS server for tests, standing in for the API and the mapping host.
//
// It listens on 127.0.0.1 (or ::1) on a port of its own, runs on a thread of its own in
// the test process, and answers each request target with a scripted response:
// any status and reason phrase, any headers (Set-Cookie and Location included),
// any body, with delays before the head and before the body, framed by
// Content-Length or by closing the connection. Targets without a script get
// 404 Not Found. Every request is recorded (method, target, headers in order).
// Its certificate comes from the trusted test authority unless asked otherwise.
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
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds head_delay{0};
  std::chrono::milliseconds body_delay{0};
  Framing framing = Framing::kContentLength;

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
