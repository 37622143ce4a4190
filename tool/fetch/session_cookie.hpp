// File: the session cookie kept in cookie.txt.
//
// The user copies the ACT_SSO_COOKIE from the browser once; the tool asks for
// it when cookie.txt is missing and keeps it there for later runs. The file is
// a credential: it is created new (never through an existing file or link),
// readable and writable by its owner only from the first instant, and read
// only when it is the user's own regular file. An empty answer is never
// stored (the prompt asks again), and a rejected cookie ends the run with the
// way out: delete the file and paste a fresh one.
#pragma once

#include <string>
#include <string_view>

#include "velmora/api.hpp"

namespace velmora::tool {

/** The prompt for the session cookie. */
inline constexpr std::string_view kCookiePrompt = "Please enter your ACT_SSO_COOKIE: ";

/** How many times the prompt asks before an empty answer ends the run. */
inline constexpr int kCookieAttempts = 3;

/**
 * The cookie for this run. When COOKIE_FILE exists, its whole text with
 * leading and trailing white space stripped (a file that others could read is
 * made private first, with a warning on standard error). Otherwise asks for it with
 * kCookiePrompt (echo off on a terminal), up to kCookieAttempts times while
 * the answer holds no cookie (see cookie_from_answer), writes the cookie as
 * the whole content of a new COOKIE_FILE with mode 0600, and returns it.
 * Throws when the file cannot be read or created, when input ends, or when
 * every answer was empty; no COOKIE_FILE is written then.
 */
std::string obtain_session_cookie();

/**
 * The cookie in an answer at the prompt. A pasted "ACT_SSO_COOKIE=value"
 * (white space around it and a trailing ";" allowed) gives just the value;
 * any other answer is the cookie as typed, surrounding spaces included. Empty
 * when the answer holds no cookie: empty, only white space, or the name with
 * no value.
 */
std::string cookie_from_answer(std::string_view answer);

/**
 * api.login(cookie). A rejected cookie (the API's InvalidToken, or a login
 * answer that is no JSON object with a "status") fails with one line saying
 * what to do: the cookie in COOKIE_FILE was not accepted; delete the file
 * (its full path) and run again to paste a fresh one. An answer 429 Too Many
 * Requests or 503 Service Unavailable says the server refused the login for
 * now, another error status of the server or an error page where the API's
 * answer should be that it failed; either way the cookie was kept, try again
 * later. Other failures (no connection, a time-out) pass through unchanged.
 */
void log_in_with_cookie(velmora::API& api, const std::string& cookie);

}  // namespace velmora::tool
