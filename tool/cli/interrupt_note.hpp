// File: one line for the user when Ctrl-C (or a termination signal) stops a
// long walk, saying what was kept.
//
// While an InterruptNote lives, SIGINT, SIGTERM and SIGHUP first write its
// current text to standard error and then take the course they had before
// (the default ends the process). The text is set after each step, so the
// line always tells how far the work got.
#pragma once

#include <string_view>

namespace velmora::tool {

class InterruptNote {
 public:
  /** Takes the signals over; the note is empty (nothing is written) until set(). */
  InterruptNote();
  /** Gives the signals back their earlier handling. */
  ~InterruptNote();
  InterruptNote(const InterruptNote&) = delete;
  InterruptNote& operator=(const InterruptNote&) = delete;

  /** The line to write if a signal arrives now, without line break; cut at 500 bytes. */
  void set(std::string_view text);
};

}  // namespace velmora::tool
