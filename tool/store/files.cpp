#include "tool/store/files.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error, std::string_view action, const fs::path& path) {
  throw std::system_error(error, std::generic_category(),
                          std::string(action) + " " + path.string());
}

// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now and reports the error, since close can fail on a full disk.
  int close() {
    const int error = ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    return error;
  }

 private:
  int fd_;
};

std::string read_all(int fd, const fs::path& path) {
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return text;
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot read", path);
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Returns 0 or the errno of the failure.
int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

fs::path directory_of(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// --- Temporaries ----------------------------------------------------------

// ".NAME.PID."; mkstemp adds six characters.
std::string temporary_prefix(const std::string& filename) {
  return "." + filename + "." + std::to_string(::getpid()) + ".";
}

// The temporaries being written, for the signal handler: a plain array of
// pointers and a count, which a handler may read.
const char* const* volatile pending_temporaries = nullptr;
volatile std::sig_atomic_t pending_count = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[std::size(kCleanupSignals)];

extern "C" void remove_temporaries_and_reraise(int signal) {
  for (std::sig_atomic_t i = 0; i < pending_count; ++i) ::unlink(pending_temporaries[i]);
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (kCleanupSignals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
  }
  // Delivered once this handler returns, now with the previous action.
  ::raise(signal);
}

// Blocks the cleanup signals while it lives; one that arrives meanwhile is
// delivered when it ends.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : kCleanupSignals) sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~CleanupSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Holds the temporaries of one write. While it lives, a terminating signal
// removes them first; the previous actions (an ignored SIGHUP under nohup
// included) come back after. One write runs at a time. A temporary is created
// and registered, and removed and unregistered, with the signals blocked, so
// no signal can fall between the two and leave it behind.
class Temporaries {
 public:
  explicit Temporaries(std::size_t capacity) {
    // Reserved up front: the handler's pointers must never move.
    paths_.reserve(capacity);
    pointers_.reserve(capacity);
    pending_temporaries = pointers_.data();
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_reraise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      ::sigaction(kCleanupSignals[i], nullptr, &previous_actions[i]);
      if (previous_actions[i].sa_handler == SIG_IGN) continue;
      ::sigaction(kCleanupSignals[i], &action, nullptr);
    }
  }
  /** Removes the temporaries not renamed into place. */
  ~Temporaries() {
    const CleanupSignalsBlocked blocked;
    pending_count = 0;
    for (std::size_t i = first_left_; i < paths_.size(); ++i) ::unlink(paths_[i].c_str());
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      ::sigaction(kCleanupSignals[i], &previous_actions[i], nullptr);
    }
  }
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;

  /**
   * Creates a new temporary for `target` in its directory, opened for writing
   * with mode 0600, and registers it; returns its descriptor. Throws naming
   * `target` when it cannot be created.
   */
  int create(const fs::path& target) {
    std::string path =
        (directory_of(target) / (temporary_prefix(target.filename().string()) + "XXXXXX")).string();
    const CleanupSignalsBlocked blocked;
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, "cannot write", target);
    paths_.push_back(std::move(path));
    pointers_.push_back(paths_.back().c_str());
    // The handler reads the pointer only once the count includes it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending_count = static_cast<std::sig_atomic_t>(pointers_.size());
    return fd;
  }
  const std::string& operator[](std::size_t i) const { return paths_[i]; }
  /** The first `count` temporaries are in place and no longer to be removed. */
  void renamed(std::size_t count) { first_left_ = count; }

 private:
  std::vector<std::string> paths_;
  std::vector<const char*> pointers_;
  std::size_t first_left_ = 0;
};

// The target name and process id of a name of the form ".NAME.PID.XXXXXX".
struct TemporaryName {
  std::string target;
  pid_t pid = 0;
};

std::optional<TemporaryName> parse_temporary_name(std::string_view name) {
  constexpr std::size_t kRandomLength = 6;
  if (name.size() < 1 + 1 + 1 + 1 + 1 + kRandomLength || name.front() != '.') return std::nullopt;
  const std::size_t random_dot = name.size() - kRandomLength - 1;
  if (name[random_dot] != '.') return std::nullopt;
  const std::size_t pid_dot = name.rfind('.', random_dot - 1);
  if (pid_dot == std::string_view::npos || pid_dot < 2) return std::nullopt;
  TemporaryName parsed;
  const char* first = name.data() + pid_dot + 1;
  const char* last = name.data() + random_dot;
  const auto [end, error] = std::from_chars(first, last, parsed.pid);
  if (error != std::errc() || end != last || parsed.pid <= 0) return std::nullopt;
  parsed.target = std::string(name.substr(1, pid_dot - 1));
  return parsed;
}

bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporaries of `target` that runs which no longer exist left
// behind. Each directory is looked through once per process: the split
// command writes thousands of files into one.
void remove_stale_temporaries(const fs::path& target) {
  static std::map<fs::path, std::multimap<std::string, fs::path>> stale_by_directory;
  const fs::path directory = directory_of(target);
  auto found = stale_by_directory.find(directory);
  if (found == stale_by_directory.end()) {
    std::multimap<std::string, fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      const std::optional<TemporaryName> parsed = parse_temporary_name(name);
      if (parsed && parsed->pid != ::getpid() && process_is_gone(parsed->pid)) {
        stale.emplace(parsed->target, entry->path());
      }
    }
    found = stale_by_directory.emplace(directory, std::move(stale)).first;
  }
  const auto [first, last] = found->second.equal_range(target.filename().string());
  for (auto it = first; it != last; ++it) ::unlink(it->second.c_str());
  found->second.erase(first, last);
}

// Starts writing the file's data to disk without waiting for it, so that the
// syncs that follow find the data of many files on its way at once.
void start_writeback(int fd) {
#ifdef __linux__
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

mode_t mode_for(const fs::path& target) {
  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0) return existing.st_mode & 0777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string read_file(const fs::path& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer before it is refused.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) fail(errno, "cannot read", path);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) fail(errno, "cannot read", path);
  if (S_ISDIR(info.st_mode)) fail(EISDIR, "cannot read", path);
  if (!S_ISREG(info.st_mode)) {
    throw std::runtime_error("cannot read " + path.string() + ": not a regular file");
  }
  return read_all(fd.get(), path);
}

boost::json::value read_json_file(const fs::path& path, boost::json::storage_ptr storage) {
  const std::string text = read_file(path);
  try {
    return velmora::parse_json(text, std::move(storage));
  } catch (const velmora::JsonError& error) {
    throw velmora::JsonError(path.string() + ": " + error.what());
  }
}

void write_file_atomically(const fs::path& path, std::string_view content) {
  write_files_atomically({{path, std::string(content)}});
}

void write_files_atomically(const std::vector<FileContent>& files) {
  Temporaries temporaries(files.size());
  for (const FileContent& file : files) {
    remove_stale_temporaries(file.path);
    Descriptor fd(temporaries.create(file.path));
    int error = write_all(fd.get(), file.content);
    if (error == 0 && ::fchmod(fd.get(), mode_for(file.path)) != 0) error = errno;
    start_writeback(fd.get());
    if (const int close_error = fd.close(); error == 0) error = close_error;
    if (error != 0) fail(error, "cannot write", file.path);
  }
  // Synced one after the other once all are written, the files go to disk in
  // one commit of the file system instead of one commit each.
  for (std::size_t i = 0; i < files.size(); ++i) {
    Descriptor fd(::open(temporaries[i].c_str(), O_RDONLY | O_CLOEXEC));
    int error = fd.get() < 0 ? errno : 0;
    if (error == 0 && ::fdatasync(fd.get()) != 0) error = errno;
    if (error != 0) fail(error, "cannot write", files[i].path);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
      const int error = errno;
      temporaries.renamed(i);
      fail(error, "cannot write", files[i].path);
    }
  }
  temporaries.renamed(files.size());
}

void ensure_output_directory() {
  std::error_code ignored;
  // A file named like the directory is left alone; the first save then fails.
  if (fs::exists(fs::symlink_status(DIR_NAME, ignored))) return;
  if (::mkdir(DIR_NAME, 0777) != 0 && errno != EEXIST) fail(errno, "cannot create", DIR_NAME);
}

void make_directories(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) fail(error.value(), "cannot create", dir);
}

void require_writable(const fs::path& dir, const fs::path& file) {
  if (::access(dir.c_str(), W_OK | X_OK) != 0) fail(errno, "cannot write in", dir);
  if (!file.empty() && ::access(file.c_str(), W_OK) != 0 && errno != ENOENT) {
    fail(errno, "cannot write", file);
  }
}

void save_to_file(const boost::json::value& data, std::string_view filename,
                  std::string_view dir_name) {
  write_file_atomically(fs::path(dir_name) / filename, format_json(data));
}

void create_private_file(const fs::path& path, std::string_view content) {
  remove_stale_temporaries(path);
  Temporaries temporaries(1);
  // mkstemp creates the temporary with mode 0600 whatever the umask.
  Descriptor fd(temporaries.create(path));
  const std::string& temporary = temporaries[0];
  int error = write_all(fd.get(), content);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (const int close_error = fd.close(); error == 0) error = close_error;
  // link, unlike rename, never replaces what exists at the path (a file or a link).
  // The temporary goes with `temporaries` either way.
  if (error == 0 && ::link(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) fail(error, "cannot create", path);
}

std::string read_private_file(const fs::path& path, std::ostream& warnings) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ELOOP) {
      throw std::runtime_error(path.string() + " is a symbolic link; refusing to read a secret " +
                               "through it (replace it by the file itself)");
    }
    fail(errno, "cannot read", path);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) fail(errno, "cannot read", path);
  if (!S_ISREG(info.st_mode)) {
    throw std::runtime_error(path.string() + " is not a regular file; refusing to read it");
  }
  if (info.st_uid != ::geteuid()) {
    throw std::runtime_error(path.string() + " belongs to another user; refusing to use it");
  }
  if ((info.st_mode & 077) != 0) {
    if (::fchmod(fd.get(), 0600) != 0) fail(errno, "cannot make private", path);
    warnings << "warning: " << path.string()
             << " was readable by other users; its permissions are now 0600" << std::endl;
  }
  return read_all(fd.get(), path);
}

}  // namespace velmora::tool
