// End-to-end: the fetch turns core dumps off before it asks for the cookie.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/process.hpp"

namespace {

using velmora::testing::binary_path;
using velmora::testing::TempDir;

// The "Max core file size" line of a process's limits.
std::string core_limit_of(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.starts_with("Max core file size")) return line;
  }
  return "";
}

// Reads from `fd` until `wanted` has arrived (or five seconds pass).
bool wait_for_output(int fd, const std::string& wanted) {
  std::string seen;
  char buffer[256];
  pollfd ready{fd, POLLIN, 0};
  for (int i = 0; i < 100 && seen.find(wanted) == std::string::npos; ++i) {
    if (::poll(&ready, 1, 50) <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return seen.find(wanted) != std::string::npos;
}

TEST(CoreDumpsE2e, OffWhileTheCookieIsAskedFor) {
  const TempDir directory;
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  const std::string binary = binary_path().string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Core dumps allowed, as on a system that keeps them.
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::close(input[1]);
    ::close(output[0]);
    if (::chdir(directory.path().c_str()) != 0) ::_exit(127);
    ::execl(binary.c_str(), binary.c_str(), "-p", "Name#1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  const bool asked = wait_for_output(output[0], "ACT_SSO_COOKIE");
  const std::string limit = core_limit_of(child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(input[1]);
  ::close(output[0]);
  ASSERT_TRUE(asked);
  std::istringstream fields(limit.substr(std::string("Max core file size").size()));
  std::string soft;
  std::string hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << limit;
  EXPECT_EQ(hard, "0") << limit;
}

}  // namespace
