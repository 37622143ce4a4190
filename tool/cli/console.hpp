// File: asking the user on the console.
//
// A prompt goes to standard output and is flushed; the answer is one line read
// from standard input, never from another device, so the tool can be scripted
// (printf 'COOKIE\nName#1\n' | velmora-stats). Secrets are read with the
// terminal's echo off when standard input is a terminal; the echo comes back
// on every way out, also when Ctrl-C or another terminating signal arrives,
// and while the program is stopped (Ctrl-Z) until it continues.
// Lines are read byte by byte so that nothing beyond the answer is consumed.
#pragma once

#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

namespace velmora::tool {

/**
 * Writes `prompt` to `out`, flushes it and reads one line from the file
 * descriptor `in`. Returns the line without its line break (a CR before the
 * LF is dropped too); a last line without a line break counts. Throws
 * std::runtime_error when the input ends before anything was read, and
 * std::system_error when reading fails.
 */
std::string ask(std::string_view prompt, int in = STDIN_FILENO, std::ostream& out = std::cout);

/**
 * As ask(), but when `in` is a terminal its echo is off while the line is
 * read and a line break is written to `out` afterwards (the user's own was not
 * echoed). The terminal's settings are restored before returning or throwing,
 * and by a handler for SIGINT, SIGTERM, SIGHUP and SIGQUIT that restores them
 * and then lets the signal take its usual course. SIGTSTP, SIGTTIN and SIGTTOU
 * restore them and stop the program; SIGCONT turns the echo off again.
 */
std::string ask_secret(std::string_view prompt, int in = STDIN_FILENO,
                       std::ostream& out = std::cout);

}  // namespace velmora::tool
