/*
 * Checks the exact bytes that Progress writes, on a pseudo terminal or, for the silent case, a
 * pipe. The expectations count on terminal.shown() giving only the output since its last call, and
 * "\r\033[K" marks one redraw or erasure of the status line. The ticks run in real time, so the
 * tests collect output in a loop until the wanted second appears.
 */
#include "tool/cli/progress.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/terminal.hpp"

namespace {

using velmora::testing::PseudoTerminal;
using velmora::tool::Progress;

TEST(Progress, StepTicksWhileTheCallerBlocksAndIsClearedAtTheEnd) {
  PseudoTerminal terminal;
  std::string shown;
  {
    Progress progress(terminal.terminal());
    ASSERT_TRUE(progress.shown());
    progress.step("Logging in");
    // The caller blocks here as in a long login; the ticking thread redraws.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline ends the loop when the ticks never come, so the checks below fail with the
    // collected output.
    while (shown.find("2 s") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      shown += terminal.shown();
    }
  }
  EXPECT_EQ(shown.find("\r\033[KLogging in... 0 s"), 0u) << shown;
  EXPECT_NE(shown.find("\r\033[KLogging in... 1 s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[KLogging in... 2 s"), std::string::npos) << shown;
  // Progress is destroyed by now, and the erasure is all that its destructor may write.
  EXPECT_EQ(terminal.shown(), "\r\033[K");
}

TEST(Progress, LinesStayAboveTheStatusLine) {
  PseudoTerminal terminal;
  Progress progress(terminal.terminal());
  progress.step("Fetching statistics");
  progress.line("Saved stats/stats.json (12 bytes)");
  EXPECT_EQ(terminal.shown(),
            "\r\033[KFetching statistics... 0 s\r\033[KSaved stats/stats.json (12 bytes)\n"
            "\r\033[KFetching statistics... 0 s");
  progress.clear();
  EXPECT_EQ(terminal.shown(), "\r\033[K");
  // After clear() a line is printed with neither erasure nor status around it, and a second
  // clear() has nothing to erase.
  progress.line("after");
  progress.clear();
  EXPECT_EQ(terminal.shown(), "after\n");
}

TEST(Progress, RetitleKeepsTheSecondsOfTheStepUnderWay) {
  PseudoTerminal terminal;
  Progress progress(terminal.terminal());
  // Without a step under way, a retitle starts one.
  progress.retitle("Fetching a, b");
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shown.find("1 s") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    shown += terminal.shown();
  }
  ASSERT_NE(shown.find("\r\033[KFetching a, b... 1 s"), std::string::npos) << shown;
  // A retitle that restarted the clock would show "0 s" here.
  progress.retitle("Fetching b");
  EXPECT_EQ(terminal.shown(), "\r\033[KFetching b... 1 s");
  progress.step("Saving");
  EXPECT_EQ(terminal.shown(), "\r\033[KSaving... 0 s");
}

TEST(Progress, BarShowsTheFractionAndRedrawsOnlyOnChange) {
  struct Case {
    std::uint64_t done;
    std::uint64_t total;
    const char* shown;
  };
  for (const Case& c : {Case{0, 4, "Splitting [                    ] 0%"},
                        Case{1, 4, "Splitting [#####               ] 25%"},
                        Case{4, 4, "Splitting [####################] 100%"},
                        Case{9, 4, "Splitting [####################] 100%"},
                        Case{0, 0, "Splitting [####################] 100%"},
                        Case{1, 3, "Splitting [######              ] 33%"}}) {
    PseudoTerminal terminal;
    Progress progress(terminal.terminal());
    progress.fraction("Splitting", c.done, c.total);
    // The second call has the same text, so only one redraw may reach the terminal.
    progress.fraction("Splitting", c.done, c.total);
    EXPECT_EQ(terminal.shown(), std::string("\r\033[K") + c.shown) << c.done << "/" << c.total;
  }
}

TEST(Progress, NothingAtAllOnAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    Progress progress(fds[1]);
    EXPECT_FALSE(progress.shown());
    progress.step("Logging in");
    progress.line("Saved x");
    progress.fraction("Splitting", 1, 2);
    // Longer than one tick interval, so a ticking thread, had one been started, would have had
    // time to write.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    progress.clear();
  }
  ::close(fds[1]);
  char byte;
  // A read of 0 means the end of an empty pipe; it comes only because the write end has been
  // closed.
  EXPECT_EQ(::read(fds[0], &byte, 1), 0);
  ::close(fds[0]);
}

}  // namespace
