// File: test helpers to run the velmora-stats binary in a scratch directory.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

/** A fresh directory under the system's temporary directory, removed on destruction. */
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/** What a finished process left: exit status and both output streams. */
struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

/** The velmora-stats binary under test (from the VELMORA_BINARY environment variable). */
std::filesystem::path binary_path();

/**
 * Where a program's standard error goes when it is not a pipe of
 * run_program's own: the child gets `child_fd` as its descriptor 2, and
 * run_program reads `read_fd` (which stays open) until it ends.
 * `after_fork` runs in the parent once the child exists, e.g. to close the
 * parent's copy of `child_fd`.
 */
struct ErrorStream {
  int child_fd = -1;
  int read_fd = -1;
  std::function<void()> after_fork;
};

/**
 * Runs the program at `program` with `arguments` in `working_directory`,
 * feeding `input` on standard input; `environment` entries are added to (or
 * replace) the test's own environment. Waits for it to end.
 */
RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& working_directory, const std::string& input = "",
                      const std::map<std::string, std::string>& environment = {},
                      const ErrorStream* error_stream = nullptr);

/** run_program for the velmora-stats binary under test. */
RunResult run_binary(const std::vector<std::string>& arguments,
                     const std::filesystem::path& working_directory, const std::string& input = "",
                     const std::map<std::string, std::string>& environment = {});

/**
 * run_binary in a user and mount namespace of its own (unshare -rm): the
 * shell commands `setup` run first in `working_directory` and may mount file
 * systems there (a read-only bind mount, a small tmpfs), which vanish with
 * the run; `teardown` runs after the binary. Nothing when this system allows
 * no such namespace or `setup` fails: the test should then skip.
 */
std::optional<RunResult> run_binary_in_mount_namespace(
    const std::string& setup, const std::string& teardown,
    const std::vector<std::string>& arguments, const std::filesystem::path& working_directory,
    const std::string& input = "", const std::map<std::string, std::string>& environment = {});

/**
 * The test's own environment with `extra` added (or replacing entries of the
 * same name), as "NAME=value" texts for execve.
 */
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra);

/**
 * The null-ended array of pointers into `texts` that execve takes for its
 * arguments or environment; valid while `texts` lives unchanged.
 */
std::vector<char*> exec_array(std::vector<std::string>& texts);

/**
 * The names of the entries of a data directory, sorted, without the lock file
 * that every run keeps there.
 */
std::vector<std::string> data_files(const std::filesystem::path& directory);

/** Reads a whole file. */
std::string read_file(const std::filesystem::path& path);

/** Writes a whole file, creating parent directories. */
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace velmora::testing
