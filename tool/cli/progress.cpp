/*
 * Keeps one status line on a terminal, drawn both by the calling thread and by a ticking thread.
 * The public members store what is to be shown and draw it at once; tick() draws a step again as
 * its seconds pass. drawn_ holds what the status line shows, so that equal text is not written
 * twice and an empty line is not erased. mutex_ guards this state, and the drawing helpers expect
 * it to be held.
 */
#include "tool/cli/progress.hpp"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

namespace velmora::tool {
namespace {

constexpr std::size_t kBarWidth = 20;
constexpr std::size_t kDefaultColumns = 80;
constexpr auto kTickInterval = std::chrono::seconds(1);
// Returns to the line's start and erases to its end.
constexpr std::string_view kEraseLine = "\r\033[K";

// Asked again at each draw, so a resized window counts from the next one; a width of 0 is treated
// as unknown.
std::size_t columns_of(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

}  // namespace

Progress::Progress(int fd) : fd_(fd), shown_(::isatty(fd) == 1) {}

Progress::~Progress() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    kind_ = Kind::kNone;
    erase_status();
  }
  wake_.notify_all();
  // Joined after the lock is gone, because tick() needs the mutex to see stopping_ and return.
  if (ticker_.joinable()) ticker_.join();
}

void Progress::step(std::string_view what) {
  if (!shown_) return;
  std::lock_guard lock(mutex_);
  kind_ = Kind::kStep;
  what_ = what;
  started_ = std::chrono::steady_clock::now();
  draw_status();
  // Started on the first step: a run that never waits needs no thread.
  if (!ticker_.joinable()) ticker_ = std::thread([this] { tick(); });
}

void Progress::retitle(std::string_view what) {
  if (!shown_) return;
  {
    std::lock_guard lock(mutex_);
    if (kind_ == Kind::kStep) {
      what_ = what;
      draw_status();
      return;
    }
  }
  // The block above has released the mutex, which step() locks again; calling it with the mutex
  // held would deadlock.
  step(what);
}

void Progress::fraction(std::string_view what, std::uint64_t done, std::uint64_t total) {
  if (!shown_) return;
  std::lock_guard lock(mutex_);
  kind_ = Kind::kFraction;
  what_ = what;
  done_ = done;
  total_ = total;
  draw_status();
}

void Progress::line(std::string_view text) {
  if (!shown_) return;
  std::lock_guard lock(mutex_);
  // Erasing also empties drawn_; otherwise draw_status() would find its text unchanged and leave
  // the status line out.
  erase_status();
  std::string out(text);
  out += '\n';
  write_all(out);
  draw_status();
}

void Progress::clear() {
  if (!shown_) return;
  std::lock_guard lock(mutex_);
  kind_ = Kind::kNone;
  erase_status();
}

std::string Progress::status_text() const {
  std::string text = what_;
  if (kind_ == Kind::kStep) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started_);
    text += "... " + std::to_string(elapsed.count()) + " s";
  } else if (kind_ == Kind::kFraction) {
    // Held to the total, so 9 of 4 shows as 100%; 1 of 3 fills 1 * 20 / 3 = 6 places and shows
    // 33%.
    const std::uint64_t done = total_ == 0 ? 1 : std::min(done_, total_);
    const std::uint64_t total = total_ == 0 ? 1 : total_;
    const auto filled = static_cast<std::size_t>(done * kBarWidth / total);
    text += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " +
            std::to_string(done * 100 / total) + "%";
  }
  return text;
}

void Progress::draw_status() {
  if (kind_ == Kind::kNone) return;
  std::string text = status_text();
  // One column short of the width, so the line never wraps and \r reaches its start.
  const std::size_t columns = columns_of(fd_);
  if (text.size() >= columns) text.resize(columns > 1 ? columns - 1 : 0);
  if (text == drawn_) return;
  write_all(std::string(kEraseLine) + text);
  drawn_ = std::move(text);
}

void Progress::erase_status() {
  if (drawn_.empty()) return;
  write_all(kEraseLine);
  drawn_.clear();
}

void Progress::write_all(std::string_view text) const {
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Progress is a courtesy: a terminal that cannot be written to gets none.
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void Progress::tick() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (kind_ == Kind::kStep) {
      // Wakes when the step's next whole second begins, so the count stays on time.
      const auto elapsed = std::chrono::steady_clock::now() - started_;
      wake_.wait_until(
          lock, started_ + std::chrono::floor<std::chrono::seconds>(elapsed) + kTickInterval);
    } else {
      // A step begun during this wait is not announced to the thread, which wakes within about a
      // second and from then on keeps to the step's own seconds.
      wake_.wait_for(lock, kTickInterval);
    }
    if (!stopping_ && kind_ == Kind::kStep) draw_status();
  }
}

}  // namespace velmora::tool
