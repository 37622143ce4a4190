// File: keeping the session cookie out of core dumps.
//
// A crash or a SIGQUIT while the cookie is in memory would otherwise write it
// into a core file in the working directory, readable by whoever may read
// that directory. The fetch command turns core dumps off before it reads the
// cookie; the file commands hold no secret and keep the system's setting.
#pragma once

namespace velmora::tool {

/**
 * Turns off core dumps for the rest of the process: the core size limit
 * becomes 0 (soft and hard) and the process is marked not dumpable, which also
 * keeps other processes of the user from reading its memory through ptrace or
 * /proc. Failures are ignored: the fetch goes on as before.
 */
void disable_core_dumps();

}  // namespace velmora::tool
