/*
 * Creates pseudo-terminals and runs the binary with its standard error on one. A PseudoTerminal
 * owns both descriptors; run_binary_on_terminal lends them to run_program, whose after-fork hook
 * closes the parent's terminal side, so that only the child's copy keeps it open and reading ends
 * when that goes.
 */
#include "tests/support/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace velmora::testing {
namespace {

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw_errno("pseudo-terminal");
  }
  terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0) throw_errno("pseudo-terminal's terminal side");
  termios settings{};
  if (::tcgetattr(terminal_, &settings) != 0) throw_errno("tcgetattr");
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(terminal_, TCSANOW, &settings) != 0) throw_errno("tcsetattr");
}

PseudoTerminal::~PseudoTerminal() {
  close_terminal();
  ::close(master_);
}

void PseudoTerminal::close_terminal() {
  if (terminal_ >= 0) ::close(terminal_);
  // The -1 makes a second call do nothing: the destructor calls this again after a test or the
  // hook has closed the descriptor.
  terminal_ = -1;
}

std::string PseudoTerminal::shown(int quiet_ms) const {
  std::string text;
  char buffer[4096];
  pollfd ready{master_, POLLIN, 0};
  // The wait starts anew after each read, so with 50 ms, output arriving every 30 ms keeps the
  // loop going.
  while (::poll(&ready, 1, quiet_ms) > 0) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // EIO: every copy of the terminal side is closed and all was read.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

RunResult run_binary_on_terminal(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_directory,
                                 const std::string& input,
                                 const std::map<std::string, std::string>& environment) {
  PseudoTerminal terminal;
  // The child keeps its own copy of the terminal side; once it has closed it,
  // reading the other side ends.
  const ErrorStream on_terminal{terminal.terminal(), terminal.master(),
                                [&terminal] { terminal.close_terminal(); }};
  return run_program(binary_path(), arguments, working_directory, input, environment, &on_terminal);
}

}  // namespace velmora::testing
