// File: progress on the terminal while the tool works.
//
// A run that waits on the network (the login may take up to 120 s) or works
// through a large file should show that it is alive. Progress is one status
// line, rewritten in place: a step with the seconds it has taken so far, which
// keeps ticking once a second also while the caller blocks, or a bar of the
// fraction done. Lines that stay (one per saved file, say) are printed above
// it, and the status line is cleared at the end. All of it appears only when
// the stream is a terminal: when it is not, nothing is written at all, so
// scripts and logs see exactly the output they saw without it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace velmora::tool {

/** Files from this size on get a progress bar; smaller ones are done before it could be read. */
inline constexpr std::uintmax_t kProgressBarFromBytes = std::uintmax_t{4} << 20;

/**
 * Progress shown on one file descriptor. Every member may be called from one
 * thread at a time; the drawing (by the caller and by the ticking thread) is
 * serialized inside. When the descriptor is no terminal, every member does
 * nothing and no thread is started.
 */
class Progress {
 public:
  /** Shows progress on `fd` (not owned) when it is a terminal. */
  explicit Progress(int fd = STDERR_FILENO);
  /** Clears the status line and stops the ticking thread. */
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /** Whether anything is shown: the descriptor is a terminal. */
  bool shown() const { return shown_; }

  /**
   * Status line: `what` and the whole seconds since this call, e.g.
   * "Logging in... 12 s", redrawn once a second until the next status or clear().
   */
  void step(std::string_view what);

  /**
   * Replaces the text of the step under way and keeps its seconds counting,
   * e.g. as the requests of one step come and go. Without a step under way
   * it starts one, as step() does.
   */
  void retitle(std::string_view what);

  /**
   * Status line: `what`, a bar and the percentage of `done` out of `total`
   * (a zero total counts as done), e.g. "Splitting matches [#####     ] 50%".
   * Cheap to call for every item: the line is only redrawn when it changes.
   */
  void fraction(std::string_view what, std::uint64_t done, std::uint64_t total);

  /** Prints `text` as a line of its own that stays; the status line follows below it. */
  void line(std::string_view text);

  /** Removes the status line; nothing is drawn until the next status. */
  void clear();

 private:
  enum class Kind { kNone, kStep, kFraction };

  // The status text as it is to be drawn now; needs mutex_.
  std::string status_text() const;
  // Draws the status line over the current one; needs mutex_.
  void draw_status();
  // Erases the status line; needs mutex_.
  void erase_status();
  void write_all(std::string_view text) const;
  void tick();

  const int fd_;
  const bool shown_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Kind kind_ = Kind::kNone;
  std::string what_;
  std::chrono::steady_clock::time_point started_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  std::string drawn_;  // what the status line shows now; empty when nothing
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace velmora::tool
