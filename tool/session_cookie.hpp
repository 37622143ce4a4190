// File: the session cookie kept in cookie.txt.
//
// The user copies the ACT_SSO_COOKIE from the browser once; the tool asks for
// it when cookie.txt is missing and keeps it there for later runs. The file is
// a credential: it is created new (never through an existing file or link),
// readable and writable by its owner only from the first instant, and read
// only when it is the user's own regular file.
#pragma once

#include <string>
#include <string_view>

namespace velmora::tool {

/** The prompt for the session cookie. */
inline constexpr std::string_view kCookiePrompt = "Please enter your ACT_SSO_COOKIE: ";

/**
 * The cookie for this run. When COOKIE_FILE exists, its whole text with
 * leading and trailing white space stripped (a file that others could read is
 * made private first, with a warning on standard error). Otherwise asks for it with
 * kCookiePrompt (echo off on a terminal), writes the answer unchanged as the
 * whole content of a new COOKIE_FILE with mode 0600, and returns the answer as
 * entered. Throws when the file cannot be read or created, or when input ends.
 */
std::string obtain_session_cookie();

}  // namespace velmora::tool
