// File: a throwaway PostgreSQL cluster for the tests of the PostgreSQL archive.
//
// initdb makes a cluster in a temporary folder; its server listens only on a
// unix socket in that folder (no TCP port to collide with another test) and
// trusts whoever can reach the socket. Run as root, initdb and the server run
// as the unprivileged user "nobody" (PostgreSQL refuses root), which owns the
// folder. The server stops and the folder goes when the cluster is destroyed.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/process.hpp"

namespace velmora::testing {

/**
 * The folder of PostgreSQL's programs (initdb, pg_ctl, createdb): the
 * VELMORA_PG_BIN environment variable, else PostgreSQL 15's Debian folder;
 * none when initdb is not there.
 */
std::optional<std::filesystem::path> postgres_programs();

class PostgresCluster {
 public:
  /** Makes and starts a cluster; throws std::runtime_error with initdb's or the server's words. */
  explicit PostgresCluster(const std::filesystem::path& programs);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  /** The connection URI of database `name` of the cluster (no password: the socket is trusted). */
  std::string uri(const std::string& name) const;
  /** Creates a new empty database and returns its URI. */
  std::string new_database();
  /** The folder of the socket, which is also the folder of the cluster. */
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  RunResult run_as_owner(const std::string& program, const std::vector<std::string>& arguments);

  std::filesystem::path programs_;
  TempDir folder_;
  int databases_ = 0;
  bool started_ = false;
};

/** Why a test of the PostgreSQL archive skips: PostgreSQL's programs are missing. */
inline constexpr const char* kNoPostgres =
    "PostgreSQL's programs are not installed (no initdb in /usr/lib/postgresql/15/bin or "
    "$VELMORA_PG_BIN); `make test-deps` installs them";

/**
 * The cluster of this test process, started on first use and stopped when
 * the process ends; null when PostgreSQL's programs are missing (the test
 * should skip with kNoPostgres). Throws std::runtime_error when they are
 * there and the cluster does not start: that is a failure, not a skip.
 */
PostgresCluster* shared_postgres_cluster();

}  // namespace velmora::testing
