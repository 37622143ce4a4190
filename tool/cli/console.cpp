#include "tool/cli/console.hpp"

#include <termios.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace velmora::tool {
namespace {

// What the signal handlers need to put the terminal back. Only one secret is
// read at a time, so one set suffices.
termios saved_settings;
termios quiet_settings;
int saved_terminal = -1;
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program: the terminal is
// restored, then the signal takes its previous course. The stopping signals
// restore it while the program is stopped (the shell and the user get their
// echo back), and SIGCONT makes it quiet again.
constexpr int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kHandledSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                   SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
struct sigaction previous_actions[std::size(kHandledSignals)];

const struct sigaction* previous_action(int signal) {
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    if (kHandledSignals[i] == signal) return &previous_actions[i];
  }
  return nullptr;
}

bool is_one_of(int signal, const int (&signals)[3]) {
  for (const int candidate : signals) {
    if (candidate == signal) return true;
  }
  return false;
}

extern "C" void handle_signal(int signal);

void install_handler(int signal) {
  struct sigaction action {};
  action.sa_handler = handle_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// Runs with `signal` blocked; uses async-signal-safe calls only.
extern "C" void handle_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGCONT) {
    ::tcsetattr(saved_terminal, TCSANOW, &quiet_settings);
  } else if (is_one_of(signal, kStoppingSignals)) {
    ::tcsetattr(saved_terminal, TCSANOW, &saved_settings);
    // Stops the process with the default action, then carries on here after
    // SIGCONT, whose handler has made the terminal quiet again.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(signal, &stop, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::raise(signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    install_handler(signal);
    // Running again: after SIGCONT, or at once when the stop was discarded (the
    // kernel drops it for an orphaned process group). Either way the secret
    // is still being typed, so the echo goes off again.
    ::tcsetattr(saved_terminal, TCSANOW, &quiet_settings);
  } else {
    ::tcsetattr(saved_terminal, TCSANOW, &saved_settings);
    if (const struct sigaction* previous = previous_action(signal)) {
      ::sigaction(signal, previous, nullptr);
    }
    // Delivered once this handler returns, now with the previous action.
    ::raise(signal);
  }
  errno = saved_errno;
}

// Turns echo off on a terminal for its lifetime.
class EchoOff {
 public:
  explicit EchoOff(int terminal) {
    if (::isatty(terminal) == 0 || ::tcgetattr(terminal, &saved_settings) != 0) return;
    saved_terminal = terminal;
    quiet_settings = saved_settings;
    quiet_settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    struct sigaction action {};
    action.sa_handler = handle_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
      ::sigaction(kHandledSignals[i], &action, &previous_actions[i]);
    }
    // A stop and continuation while setting it (SIGTTOU in the background)
    // interrupts the call; it is then made again.
    int result = 0;
    do {
      result = ::tcsetattr(terminal, TCSANOW, &quiet_settings);
    } while (result != 0 && errno == EINTR);
    active_ = result == 0;
  }

  ~EchoOff() {
    if (saved_terminal < 0) return;
    ::tcsetattr(saved_terminal, TCSANOW, &saved_settings);
    for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
      ::sigaction(kHandledSignals[i], &previous_actions[i], nullptr);
    }
    saved_terminal = -1;
  }

  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
};

std::string read_line(int in) {
  std::string line;
  bool read_anything = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(in, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "reading standard input failed");
    }
    if (n == 0) {
      if (!read_anything)
        throw std::runtime_error("standard input ended before an answer was given");
      break;
    }
    read_anything = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void show(std::string_view prompt, std::ostream& out) {
  out << prompt;
  out.flush();
}

}  // namespace

std::string ask(std::string_view prompt, int in, std::ostream& out) {
  show(prompt, out);
  return read_line(in);
}

std::string ask_secret(std::string_view prompt, int in, std::ostream& out) {
  show(prompt, out);
  std::string line;
  bool echo_was_off = false;
  {
    EchoOff echo_off(in);
    echo_was_off = echo_off.active();
    line = read_line(in);
  }
  if (echo_was_off) {
    out << '\n';
    out.flush();
  }
  return line;
}

}  // namespace velmora::tool
