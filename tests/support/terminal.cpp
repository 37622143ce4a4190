#include "tests/support/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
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
  terminal_ = -1;
}

std::string PseudoTerminal::shown(int quiet_ms) const {
  std::string text;
  char buffer[4096];
  pollfd ready{master_, POLLIN, 0};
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
  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw_errno("pipe");
  const std::string binary = binary_path().string();
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = merged_environment(environment);
  std::vector<char*> envp;
  for (std::string& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw_errno("fork");
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(terminal.terminal(), 2);
    if (::chdir(working_directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  terminal.close_terminal();
  // The answers are short: they fit the pipe's buffer, so they go in before any reading.
  if (!input.empty() &&
      ::write(in_pipe[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw_errno("writing the input");
  }
  ::close(in_pipe[1]);

  RunResult result;
  bool out_open = true, err_open = true;
  char buffer[65536];
  while (out_open || err_open) {
    pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? terminal.master() : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw_errno("poll");
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        // A pseudo-terminal's reading side reports EIO once the program has closed its side.
        if (k == 0) ::close(out_pipe[0]);
        (k == 0 ? out_open : err_open) = false;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw_errno("waitpid");
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace velmora::testing
