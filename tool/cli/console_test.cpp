/*
 * Runs ask() and ask_secret() against real file descriptors: a pipe plays scripted input and a
 * pseudo-terminal plays a user at a keyboard. The terminal tests take the echo flag as their
 * signal, typing or sending a signal once the code has switched echo off. That flag belongs to the
 * terminal and not to a process, so a parent can watch what its forked child does to it. The
 * signal tests fork because the signals end or stop the process that receives them.
 */
#include "tool/cli/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using velmora::tool::ask;
using velmora::tool::ask_secret;

// Both ends of a pipe, closed on destruction.
struct Pipe {
  Pipe() {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void write_and_close(const std::string& text) {
    // Nobody reads yet at this point, so the text has to fit the pipe's buffer or the write would
    // block.
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    // Marks the write end as closed, so the destructor does not close a number that may meanwhile
    // belong to another descriptor.
    fds[1] = -1;
  }
  int fds[2];
};

// A pseudo-terminal: the test plays the user at `master`, the code reads `slave`.
struct PseudoTerminal {
  PseudoTerminal() {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      throw std::runtime_error("pseudo-terminal");
    }
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("pseudo-terminal slave");
  }
  ~PseudoTerminal() {
    ::close(slave);
    ::close(master);
  }
  bool echo_on() const {
    termios settings{};
    ::tcgetattr(slave, &settings);
    return (settings.c_lflag & ECHO) != 0;
  }
  // Waits until the terminal's echo is in the given state (bounded, so a bug fails the test).
  bool wait_for_echo(bool on) const {
    // 2000 rounds with a pause of 1 ms each give the other side at least two seconds.
    for (int i = 0; i < 2000; ++i) {
      if (echo_on() == on) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void type(const std::string& text) const {
    EXPECT_EQ(::write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // What the terminal showed the user so far.
  std::string shown() const {
    std::string text;
    char buffer[256];
    pollfd ready{master, POLLIN, 0};
    // The master stays open, so a plain read would block once the output is used up; 50 ms of
    // silence counts as the end. What is read here is consumed and not returned by a later call.
    while (::poll(&ready, 1, 50) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  int master = -1;
  int slave = -1;
};

TEST(Ask, WritesThePromptAndReadsOneLineAtATime) {
  Pipe pipe;
  // Covers a line ending in CR LF, one in LF and one ended by the end of input. The fourth
  // question then finds nothing left and throws.
  pipe.write_and_close("first answer\r\nsecond\nlast without break");
  std::ostringstream out;
  EXPECT_EQ(ask("One? ", pipe.fds[0], out), "first answer");
  EXPECT_EQ(ask("Two? ", pipe.fds[0], out), "second");
  EXPECT_EQ(ask("Three? ", pipe.fds[0], out), "last without break");
  EXPECT_EQ(out.str(), "One? Two? Three? ");
  EXPECT_THROW(ask("Four? ", pipe.fds[0], out), std::runtime_error);
}

TEST(Ask, EmptyLineIsAnAnswerButEndOfInputIsNot) {
  Pipe pipe;
  pipe.write_and_close("\n");
  std::ostringstream out;
  EXPECT_EQ(ask("? ", pipe.fds[0], out), "");
  EXPECT_THROW(ask("? ", pipe.fds[0], out), std::runtime_error);
}

TEST(AskSecret, FromAPipeReadsTheLineAsIs) {
  Pipe pipe;
  pipe.write_and_close(" secret value \n");
  std::ostringstream out;
  EXPECT_EQ(ask_secret("Cookie: ", pipe.fds[0], out), " secret value ");
  // No line break follows the prompt: a pipe is not a terminal, so EchoOff never becomes active.
  EXPECT_EQ(out.str(), "Cookie: ");
}

TEST(AskSecret, TerminalDoesNotEchoTheSecretAndGetsItsEchoBack) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.echo_on());
  // ask_secret() blocks this thread until a line arrives, so the typing needs a thread of its own.
  std::thread user([&] {
    if (terminal.wait_for_echo(false)) terminal.type("hunter2\n");
  });
  std::ostringstream out;
  const std::string secret = ask_secret("Cookie: ", terminal.slave, out);
  user.join();
  EXPECT_EQ(secret, "hunter2");
  EXPECT_EQ(out.str(), "Cookie: \n");
  EXPECT_TRUE(terminal.echo_on());
  EXPECT_EQ(terminal.shown().find("hunter2"), std::string::npos);
}

TEST(AskSecret, PlainQuestionOnATerminalEchoes) {
  PseudoTerminal terminal;
  // The terminal keeps the finished line until ask() reads it, so it can be typed beforehand
  // without a second thread.
  terminal.type("Name#1\n");
  std::ostringstream out;
  EXPECT_EQ(ask("Player: ", terminal.slave, out), "Name#1");
  EXPECT_NE(terminal.shown().find("Name#1"), std::string::npos);
}

TEST(AskSecret, EchoIsRestoredWhenInputEnds) {
  PseudoTerminal terminal;
  std::thread user([&] {
    // On an empty line this makes the read return 0 bytes, which read_line() reports by throwing;
    // EchoOff's destructor restores the echo during unwinding.
    if (terminal.wait_for_echo(false)) terminal.type(std::string(1, '\x04'));  // Ctrl-D
  });
  std::ostringstream out;
  EXPECT_THROW(ask_secret("Cookie: ", terminal.slave, out), std::runtime_error);
  user.join();
  EXPECT_TRUE(terminal.echo_on());
}

TEST(AskSecret, EchoIsRestoredWhenCtrlCEndsTheProgram) {
  PseudoTerminal terminal;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ostringstream out;
    // Both a return and an exception lead to a normal exit with 0, so the parent sees a death by
    // signal only if the signal really ended the child.
    try {
      ask_secret("Cookie: ", terminal.slave, out);
    } catch (...) {
    }
    ::_exit(0);
  }
  // EchoOff installs its handlers before it turns the echo off, so once this holds the signal
  // meets the handler.
  ASSERT_TRUE(terminal.wait_for_echo(false));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(terminal.echo_on());
}

TEST(AskSecret, EchoIsBackWhileStoppedAndOffAgainAfterContinuing) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    PseudoTerminal terminal;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A group of its own whose parent is in another group of the session:
      // never orphaned, so the kernel does not drop the stop signals, however
      // the test itself was started.
      ::setpgid(0, 0);
      std::ostringstream out;
      // Exit status 0 means the secret arrived intact, 1 that it differed and 2 that reading
      // threw.
      try {
        ::_exit(ask_secret("Cookie: ", terminal.slave, out) == "hunter2" ? 0 : 1);
      } catch (...) {
        ::_exit(2);
      }
    }
    ASSERT_TRUE(terminal.wait_for_echo(false));
    ::kill(child, stop);
    int status = 0;
    // WUNTRACED makes waitpid() report a stopped child too; without it the call would wait for the
    // child to end.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "signal " << stop;
    EXPECT_EQ(WSTOPSIG(status), stop);
    EXPECT_TRUE(terminal.echo_on()) << "signal " << stop;

    ::kill(child, SIGCONT);
    // Polled, because the child turns the echo off only when it gets to run again after SIGCONT.
    EXPECT_TRUE(terminal.wait_for_echo(false)) << "signal " << stop;
    // The handlers are installed without SA_RESTART, so a read they interrupt fails with EINTR;
    // read_line() retries it and still gets this line.
    terminal.type("hunter2\n");
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(terminal.echo_on());
    EXPECT_EQ(terminal.shown().find("hunter2"), std::string::npos) << "signal " << stop;
  }
}

}  // namespace
