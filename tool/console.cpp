/*
 * Asks a question on a stream and reads the one-line answer straight from a file descriptor. For a
 * secret, EchoOff hides the typing while read_line runs and puts the terminal back afterwards,
 * also when reading throws. The saved terminal state is global because a signal handler has to
 * reach it, so two EchoOff objects must not be alive at once.
 */
#include "tool/console.hpp"

#include <termios.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace velmora::tool {
namespace {

// What the signal handler needs to put the terminal back. Only one secret is
// read at a time, so one set suffices.
termios saved_settings;
// Negative while nothing is saved; the destructor uses this to tell whether there is anything to
// undo.
int saved_terminal = -1;
constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[std::size(kRestoringSignals)];

extern "C" void restore_terminal_and_reraise(int signal) {
  ::tcsetattr(saved_terminal, TCSANOW, &saved_settings);
  // Only the arriving signal gets its previous action back, so that raising it again does not lead
  // here once more.
  for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    if (kRestoringSignals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
  }
  // Delivered once this handler returns, now with the previous action.
  ::raise(signal);
}

// Turns echo off on a terminal for its lifetime.
class EchoOff {
 public:
  explicit EchoOff(int terminal) {
    // Piped input has no echo to turn off: saved_terminal stays -1 and the destructor does
    // nothing.
    if (::isatty(terminal) == 0 || ::tcgetattr(terminal, &saved_settings) != 0) return;
    saved_terminal = terminal;
    struct sigaction action {};
    action.sa_handler = restore_terminal_and_reraise;
    sigemptyset(&action.sa_mask);
    // The handlers go in after the settings are saved and before echo goes off, so a signal in
    // between cannot leave the terminal silent.
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) {
      ::sigaction(kRestoringSignals[i], &action, &previous_actions[i]);
    }
    termios quiet = saved_settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(terminal, TCSANOW, &quiet) == 0;
  }

  ~EchoOff() {
    if (saved_terminal < 0) return;
    ::tcsetattr(saved_terminal, TCSANOW, &saved_settings);
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) {
      ::sigaction(kRestoringSignals[i], &previous_actions[i], nullptr);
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
    // One byte at a time, so nothing after the newline is taken from the descriptor and the next
    // question can still read it.
    const ssize_t n = ::read(in, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "reading standard input failed");
    }
    if (n == 0) {
      // End of input before any byte is an error, whereas a bare newline is an empty answer. Text
      // cut off by the end of input counts as a full line.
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
  // The user's Enter was not echoed, so the line break is written here to keep later output off
  // the prompt's line.
  if (echo_was_off) {
    out << '\n';
    out.flush();
  }
  return line;
}

}  // namespace velmora::tool
