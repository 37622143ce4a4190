// File: the error kinds of the velmora library.
//
// Every failure that the library raises on its own account is a velmora::Error,
// so a caller can catch them all in one place. The four API error kinds carry
// fixed messages; none of them ever holds a copy of the session cookie.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace velmora {

/** Base of every error the library raises itself. */
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/** Raised by the logged-in request pipeline before a successful login. */
class NotLoggedIn : public Error {
 public:
  NotLoggedIn() : Error("Not logged in!") {}
};

/** Raised when the API rejects the single-sign-on cookie. */
class InvalidToken : public Error {
 public:
  InvalidToken() : Error("Token is invalid") {}
};

/** Raised by platform resolution for Steam or for a value outside `platforms`. */
class InvalidPlatform : public Error {
 public:
  explicit InvalidPlatform(const std::string& message) : Error(message) {}
};

/** Raised by title operations that the API does not offer for that title. */
class InvalidEndpoint : public Error {
 public:
  InvalidEndpoint() : Error("This endpoint is not available for selected title") {}
};

/**
 * Raised when a member that the data must have is missing; member() names it.
 * Example: "userInfo.json lacks the member 'userName'".
 */
class MissingMember : public Error {
 public:
  MissingMember(const std::string& where, std::string member)
      : Error(where + " lacks the member '" + member + "'"), member_(std::move(member)) {}
  const std::string& member() const noexcept { return member_; }

 private:
  std::string member_;
};

/** Raised when JSON text is malformed; the message says where and what. */
class JsonError : public Error {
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
class LoginAnswer {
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
class LoginFailure : public Kind, public LoginAnswer {
 public:
  template <typename... Arguments>
  LoginFailure(const LoginAnswer& answer, Arguments&&... arguments)
      : Kind(std::forward<Arguments>(arguments)...), LoginAnswer(answer) {}
};

}  // namespace velmora
