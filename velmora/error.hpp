// File: the error kinds of the velmora library.
//
// Every failure that the library raises on its own account is a velmora::Error,
// so a caller can catch them all in one place. The four API error kinds carry
// fixed messages; none of them ever holds a copy of the session cookie, and no
// message names a request's path (which may hold it).
//
// The kinds a caller may want to act on:
//   TimedOut        an exchange ran out of its time limit;
//   TransportError  name resolution, connection or the exchange itself failed,
//                   with the system's error code; TlsError for the TLS layer;
//   HttpError       (velmora::Client only) a final HTTP status of 400 or more,
//                   with reason phrase and an excerpt of the body;
//                   RateLimited for a 429, or a 503 that named a wait;
//   ApiError        (velmora::Client only) the API answered with a "status"
//                   other than "success".
// The facade (velmora::API) returns HTTP errors and time-outs of its endpoint
// calls as error records instead (velmora/transport_error.hpp).
//
// "Retry on a time-out or a 503":
//   catch (const velmora::TimedOut&) { retry(); }
//   catch (const velmora::HttpError& error) { if (error.status() == 503) retry(); else throw; }
#pragma once

#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "velmora/export.hpp"

namespace velmora {

/** Base of every error the library raises itself. */
class VELMORA_EXPORT Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/** Raised by the logged-in request pipeline before a successful login. */
class VELMORA_EXPORT NotLoggedIn : public Error {
 public:
  NotLoggedIn() : Error("Not logged in!") {}
};

/** Raised when the API rejects the single-sign-on cookie. */
class VELMORA_EXPORT InvalidToken : public Error {
 public:
  InvalidToken() : Error("Token is invalid") {}
};

/** Raised by platform resolution for Steam or for a value outside `platforms`. */
class VELMORA_EXPORT InvalidPlatform : public Error {
 public:
  explicit InvalidPlatform(const std::string& message) : Error(message) {}
};

/** Raised by title operations that the API does not offer for that title. */
class VELMORA_EXPORT InvalidEndpoint : public Error {
 public:
  InvalidEndpoint() : Error("This endpoint is not available for selected title") {}
};

/**
 * Raised when a member that the data must have is missing; member() names it.
 * Example: "userInfo.json lacks the member 'userName'".
 */
class VELMORA_EXPORT MissingMember : public Error {
 public:
  MissingMember(const std::string& where, std::string member)
      : Error(where + " lacks the member '" + member + "'"), member_(std::move(member)) {}
  const std::string& member() const noexcept { return member_; }

 private:
  std::string member_;
};

/** An exchange ran out of its time limit; the message describes the limit. */
class VELMORA_EXPORT TimedOut : public Error {
 public:
  using Error::Error;
};

/**
 * The network failed the exchange: name resolution, connection, a connection
 * that broke, a malformed or oversized answer. code() is the system's or
 * library's error code where one caused it (empty for failures the client
 * found itself, such as too many redirects); host() names the server (host,
 * or host:port, as the address wrote it), never the path.
 */
class VELMORA_EXPORT TransportError : public Error {
 public:
  TransportError(const std::string& message, boost::system::error_code code, std::string host)
      : Error(message), code_(code), host_(std::move(host)) {}
  const boost::system::error_code& code() const noexcept { return code_; }
  const std::string& host() const noexcept { return host_; }

 private:
  boost::system::error_code code_;
  std::string host_;
};

/** The TLS layer failed: a refused certificate (the message says why) or a failed handshake. */
class VELMORA_EXPORT TlsError : public TransportError {
 public:
  using TransportError::TransportError;
};

/** The most bytes of an error answer's body that HttpError keeps. */
inline constexpr std::size_t kMaxErrorBodyExcerpt = 512;

/**
 * A final HTTP status of 400 or more (velmora::Client). The message reads
 * "HTTP 404 Not Found from host"; body_excerpt() holds the first
 * kMaxErrorBodyExcerpt bytes of the body as the server sent them (untrusted
 * text: escape it before showing it).
 */
class VELMORA_EXPORT HttpError : public Error {
 public:
  HttpError(unsigned status, std::string reason, std::string host, std::string body_excerpt)
      : Error(describe(status, reason, host)),
        status_(status),
        reason_(std::move(reason)),
        host_(std::move(host)),
        body_excerpt_(std::move(body_excerpt)) {}
  unsigned status() const noexcept { return status_; }
  /** The reason phrase as the status line had it, possibly empty. */
  const std::string& reason() const noexcept { return reason_; }
  const std::string& host() const noexcept { return host_; }
  const std::string& body_excerpt() const noexcept { return body_excerpt_; }

  /** "HTTP 503 Service Unavailable from host", control characters of the reason left out. */
  static std::string describe(unsigned status, const std::string& reason, const std::string& host);

 private:
  unsigned status_;
  std::string reason_;
  std::string host_;
  std::string body_excerpt_;
};

/**
 * A rate limit the client did not wait out (velmora/rate_limit.hpp): a 429, or
 * a 503 with Retry-After, after the retries allowed or with a wait longer than
 * they allow. retry_after() is the wait the server asked for, when it named
 * one it could read.
 */
class VELMORA_EXPORT RateLimited : public HttpError {
 public:
  RateLimited(unsigned status, std::string reason, std::string host, std::string body_excerpt,
              std::optional<std::chrono::seconds> retry_after)
      : HttpError(status, std::move(reason), std::move(host), std::move(body_excerpt)),
        retry_after_(retry_after) {}
  const std::optional<std::chrono::seconds>& retry_after() const noexcept { return retry_after_; }

 private:
  std::optional<std::chrono::seconds> retry_after_;
};

/**
 * The API answered a request of velmora::Client with a "status" other than
 * "success" (a player that does not exist, a private profile, ...).
 * api_message() is the answer's "data"."message" when it is a text (untrusted;
 * the what() message keeps at most 200 bytes of it, control characters left
 * out); record() is the whole answer.
 */
class VELMORA_EXPORT ApiError : public Error {
 public:
  explicit ApiError(boost::json::value record);
  const std::string& api_message() const noexcept { return api_message_; }
  const boost::json::value& record() const noexcept { return record_; }

 private:
  boost::json::value record_;
  std::string api_message_;
};

/** Raised when JSON text is malformed; the message says where and what. */
class VELMORA_EXPORT JsonError : public Error {
 public:
  using Error::Error;
};

/**
 * The final HTTP status and reason phrase of a blocking login that failed.
 * Every error the blocking login raises for its answer (InvalidToken, the
 * JsonError of a body that is no JSON, the Error of an answer without a
 * "status") also is a LoginAnswer, so a caller can tell a server that failed
 * (a 502 from a proxy with an HTML page) from one that rejected the cookie:
 *
 *   catch (const velmora::Error& error) {
 *     if (const auto* answer = dynamic_cast<const velmora::LoginAnswer*>(&error)) {
 *       if (answer->http_status() >= 500) ...  // try again later
 *     }
 *   }
 */
class VELMORA_EXPORT LoginAnswer {
 public:
  LoginAnswer(unsigned http_status, std::string reason_phrase)
      : http_status_(http_status), reason_phrase_(std::move(reason_phrase)) {}
  virtual ~LoginAnswer() = default;

  unsigned http_status() const noexcept { return http_status_; }
  /** As the status line had it, possibly empty. */
  const std::string& reason_phrase() const noexcept { return reason_phrase_; }

 private:
  unsigned http_status_;
  std::string reason_phrase_;
};

/** An error of kind `Kind` raised by a blocking login, with the answer's status. */
template <typename Kind>
class VELMORA_EXPORT LoginFailure : public Kind, public LoginAnswer {
 public:
  template <typename... Arguments>
  LoginFailure(const LoginAnswer& answer, Arguments&&... arguments)
      : Kind(std::forward<Arguments>(arguments)...), LoginAnswer(answer) {}
};

}  // namespace velmora
