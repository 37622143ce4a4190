/*
 * Checks the core dump settings from inside a forked child, because a lowered hard limit and the
 * dumpable mark would otherwise stay with the test process. The child reports through its exit
 * status.
 */
#include "tool/fetch/core_dumps.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child process and returns its exit status.
template <class Body>
int in_child(Body body) {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and buffered output inherited from the parent.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DisableCoreDumps, LeavesNoCoreLimitAndNoDumpableProcess) {
  const int status = in_child([] {
    velmora::tool::disable_core_dumps();
    rlimit limit{};
    // Distinct codes tell which check failed: 10, 11 or 12.
    if (::getrlimit(RLIMIT_CORE, &limit) != 0) return 10;
    if (limit.rlim_cur != 0 || limit.rlim_max != 0) return 11;
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
