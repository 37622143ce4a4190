/*
 * Writes a prepared line when a termination signal arrives, then lets the signal take its earlier
 * course. The constructor saves the old actions and installs the handler, set() prepares the text,
 * and the destructor puts the actions back. They share the globals below, so only one
 * InterruptNote may live at a time.
 */
#include "tool/cli/interrupt_note.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace velmora::tool {
namespace {

constexpr int kNoteSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[std::size(kNoteSignals)];

// Two buffers: set() fills the one the handler is not reading and then
// publishes it, so the handler never sees a half-written line.
constexpr std::size_t kNoteBytes = 512;
char notes[2][kNoteBytes];
std::size_t note_sizes[2];
std::atomic<int> current_note{-1};

extern "C" void write_note_and_go_on(int signal) {
  const int note = current_note.load();
  if (note >= 0) {
    const char* text = notes[note];
    std::size_t left = note_sizes[note];
    while (left > 0) {
      const ssize_t written = ::write(STDERR_FILENO, text, left);
      if (written <= 0) break;
      text += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  // The signal is blocked while its own handler runs, so the raise() below stays pending until the
  // return and then meets the action restored here.
  for (std::size_t i = 0; i < std::size(kNoteSignals); ++i) {
    if (kNoteSignals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
  }
  ::raise(signal);
}

}  // namespace

InterruptNote::InterruptNote() {
  current_note.store(-1);
  struct sigaction action {};
  action.sa_handler = write_note_and_go_on;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kNoteSignals); ++i) {
    ::sigaction(kNoteSignals[i], &action, &previous_actions[i]);
  }
}

InterruptNote::~InterruptNote() {
  for (std::size_t i = 0; i < std::size(kNoteSignals); ++i) {
    ::sigaction(kNoteSignals[i], &previous_actions[i], nullptr);
  }
  current_note.store(-1);
}

void InterruptNote::set(std::string_view text) {
  // Over successive calls the index goes from -1 to 0, then 1, then 0 again.
  const int next = current_note.load() == 0 ? 1 : 0;
  const std::size_t size = std::min(text.size(), kNoteBytes - 1);
  std::memcpy(notes[next], text.data(), size);
  notes[next][size] = '\n';
  note_sizes[next] = size + 1;
  current_note.store(next);
}

}  // namespace velmora::tool
