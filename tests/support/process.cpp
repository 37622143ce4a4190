/*
 * Starts child programs for the tests and returns their exit code and captured output, beside
 * helpers for scratch folders and small files. The run_binary variants look up the binary and hand
 * over to run_program, which prepares arguments and environment, forks, and then feeds input and
 * drains output in one poll loop. The child is reaped only after its output streams have ended, so
 * a descendant that keeps one open also holds up the result.
 */
#include "tests/support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace velmora::testing {
namespace {

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// The pointers lead into the strings' own buffers, and a short text may be stored inside its
// string object, so even growing `texts` can leave them dangling.
std::vector<char*> exec_array(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" becomes name "A" with
    // value "b=c".
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : extra) merged[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the folder's write permission, which would stop remove_all from
  // emptying it. The error_code overloads report failures without throwing, as a destructor must
  // not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path binary_path() {
  const char* path = std::getenv("VELMORA_BINARY");
  if (path == nullptr) throw std::runtime_error("VELMORA_BINARY is not set");
  return path;
}

RunResult run_binary(const std::vector<std::string>& arguments,
                     const std::filesystem::path& working_directory, const std::string& input,
                     const std::map<std::string, std::string>& environment) {
  return run_program(binary_path(), arguments, working_directory, input, environment);
}

std::optional<RunResult> run_binary_in_mount_namespace(
    const std::string& setup, const std::string& teardown,
    const std::vector<std::string>& arguments, const std::filesystem::path& working_directory,
    const std::string& input, const std::map<std::string, std::string>& environment) {
  // The binary's path and arguments reach the script as "$0" and "$@".
  constexpr int kSetupFailed = 97;
  // The setup counts as failed when its last command fails, and then neither binary nor teardown
  // runs. `$?` is saved before the teardown so that the teardown's own result cannot replace the
  // binary's.
  const std::string script = "{\n" + setup + "\n} || exit " + std::to_string(kSetupFailed) +
                             "\n\"$0\" \"$@\"; status=$?\n" + teardown + "\nexit $status\n";
  std::vector<std::string> command = {"-rm", "sh", "-c", script, binary_path().string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  if (!std::filesystem::exists("/usr/bin/unshare")) return std::nullopt;
  RunResult result =
      run_program("/usr/bin/unshare", command, working_directory, input, environment);
  if (result.exit_code == kSetupFailed || result.err.starts_with("unshare:")) return std::nullopt;
  return result;
}

RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& working_directory, const std::string& input,
                      const std::map<std::string, std::string>& environment,
                      const ErrorStream* error_stream) {
  // Close-on-exec drops the pipe ends themselves at execve, while the copies dup2 makes stay open.
  // Without it the child would keep the write end of its own input and wait forever for the end.
  int in_pipe[2], out_pipe[2], err_pipe[2] = {-1, -1};
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      (error_stream == nullptr && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    throw_errno("pipe");
  }
  const int child_err = error_stream != nullptr ? error_stream->child_fd : err_pipe[1];
  const int read_err = error_stream != nullptr ? error_stream->read_fd : err_pipe[0];
  const std::string binary = program.string();
  // Prepared before the fork, since the forked child of a threaded process may only make
  // async-signal-safe calls until execve, and allocating memory is not one.
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = exec_array(argv_text);
  std::vector<std::string> env_text = merged_environment(environment);
  std::vector<char*> envp = exec_array(env_text);

  const pid_t pid = ::fork();
  if (pid < 0) throw_errno("fork");
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(child_err, 2);
    // The folder changes before execve, so a relative `program` is resolved from
    // `working_directory`. Exit codes 126 and 127 tell a failed chdir from a failed execve.
    if (::chdir(working_directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // The parent must give up its copy of the writing end, or reading would not reach the end after
  // the child exits.
  if (error_stream != nullptr) {
    error_stream->after_fork();
  } else {
    ::close(err_pipe[1]);
  }

  RunResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  char buffer[65536];
  while (out_open || err_open) {
    // poll ignores an entry with a negative descriptor and leaves its revents 0, which is how
    // finished streams drop out.
    pollfd fds[3] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? read_err : -1, POLLIN, 0},
                     {in_fd, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw_errno("poll");
    }
    if (fds[2].revents != 0 && in_fd >= 0) {
      const ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    // A hang-up also sets revents; the read then returns 0, or fails with EIO on a
    // pseudo-terminal, and both mark the stream as ended.
    for (int k = 0; k < 2; ++k) {
      if (fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        // An error stream given by the caller stays the caller's to close.
        if (k == 0 || error_stream == nullptr) ::close(fds[k].fd);
        (k == 0 ? out_open : err_open) = false;
      }
    }
  }
  // Still open when the child closed its outputs before taking all input; closing it lets a child
  // that still reads come to its end before waitpid.
  if (in_fd >= 0) ::close(in_fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw_errno("waitpid");
  }
  // Death by a signal is mapped as shells do: signal 9 gives 128 + 9 = 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> data_files(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != ".lock") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velmora::testing
