/*
 * Runs a throwaway PostgreSQL server for tests, reached through a socket in its own folder. The
 * constructor creates the data folder and starts the server, new_database then adds databases and
 * returns their URIs, and the destructor stops the server. Under root the server programs run as
 * an unprivileged user, who must own the folder first.
 */
#include "tests/support/postgres_cluster.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace velmora::testing {
namespace {

constexpr const char* kSuperuser = "velmora";
// Used only when VELMORA_PG_BIN is not set; a configured folder without initdb is not replaced by
// this one.
constexpr const char* kDefaultPrograms = "/usr/lib/postgresql/15/bin";

// PostgreSQL's programs refuse to run as root; "nobody" runs them then.
std::optional<passwd> unprivileged_owner() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw std::runtime_error("running as root and no user \"nobody\"");
  // Copies the struct, but its text fields still point into getpwnam's shared storage, so callers
  // use only the two ids.
  return *nobody;
}

std::string described(const std::string& step, const RunResult& result) {
  return step + " failed (exit " + std::to_string(result.exit_code) + "): " + result.out +
         result.err;
}

}  // namespace

std::optional<std::filesystem::path> postgres_programs() {
  const char* configured = std::getenv("VELMORA_PG_BIN");
  const std::filesystem::path folder = configured != nullptr ? configured : kDefaultPrograms;
  if (!std::filesystem::exists(folder / "initdb")) return std::nullopt;
  return folder;
}

PostgresCluster::PostgresCluster(const std::filesystem::path& programs) : programs_(programs) {
  if (const std::optional<passwd> owner = unprivileged_owner()) {
    // Must come before initdb, which creates the data folder in here as that user.
    if (::chown(folder().c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      throw std::runtime_error("cannot give " + folder().string() + " to nobody");
    }
  }
  const std::string data = (folder() / "data").string();
  // "trust" is needed because neither uri nor createdb passes a password, and the fixed superuser
  // name makes both independent of the system account.
  const RunResult made = run_as_owner(
      "initdb", {"-D", data, "-A", "trust", "-N", "-E", "UTF8", "--locale=C", "-U", kSuperuser});
  if (made.exit_code != 0) throw std::runtime_error(described("initdb", made));
  // No TCP at all, the socket in the folder, and no fsync: the data is thrown away.
  const RunResult started =
      run_as_owner("pg_ctl", {"-D", data, "-l", (folder() / "server.log").string(), "-w", "-o",
                              "-k " + folder().string() + " -c listen_addresses= -F", "start"});
  if (started.exit_code != 0) {
    throw std::runtime_error(described("pg_ctl start", started) +
                             read_file(folder() / "server.log"));
  }
  started_ = true;
}

PostgresCluster::~PostgresCluster() {
  if (started_) {
    // An immediate stop skips the orderly shutdown, as the data isn't kept; "-w" waits for the
    // server to end.
    run_as_owner("pg_ctl", {"-D", (folder() / "data").string(), "-m", "immediate", "-w", "stop"});
  }
}

RunResult PostgresCluster::run_as_owner(const std::string& program,
                                        const std::vector<std::string>& arguments) {
  const std::filesystem::path path = programs_ / program;
  const std::optional<passwd> owner = unprivileged_owner();
  if (!owner) return run_program(path, arguments, folder());
  std::vector<std::string> command = {"--reuid=" + std::to_string(owner->pw_uid),
                                      "--regid=" + std::to_string(owner->pw_gid), "--clear-groups",
                                      path.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program("/usr/bin/setpriv", command, folder());
}

// The folder goes into the query because a path with slashes can't stand in the host part; libpq
// reads a host that begins with a slash as a socket folder.
std::string PostgresCluster::uri(const std::string& name) const {
  return std::string("postgresql://") + kSuperuser + "@/" + name + "?host=" + folder().string();
}

std::string PostgresCluster::new_database() {
  // Counts up before createdb runs, so a name that failed is not tried again.
  const std::string name = "archive_" + std::to_string(++databases_);
  const RunResult made = run_program(programs_ / "createdb",
                                     {"-h", folder().string(), "-U", kSuperuser, name}, folder());
  if (made.exit_code != 0) throw std::runtime_error(described("createdb", made));
  return uri(name);
}

PostgresCluster* shared_postgres_cluster() {
  static std::string failure;
  // Set up once, on the first call. The exception is caught because one that escaped would leave
  // the static uninitialised and make the next call try again; the kept text lets every later call
  // throw the same error instead. Null is returned only when the programs are not installed.
  static const std::unique_ptr<PostgresCluster> cluster = []() -> std::unique_ptr<PostgresCluster> {
    const std::optional<std::filesystem::path> programs = postgres_programs();
    if (!programs) return nullptr;
    try {
      return std::make_unique<PostgresCluster>(*programs);
    } catch (const std::exception& error) {
      failure = std::string("no throwaway PostgreSQL cluster: ") + error.what();
      return nullptr;
    }
  }();
  if (!failure.empty()) throw std::runtime_error(failure);
  return cluster.get();
}

}  // namespace velmora::testing
