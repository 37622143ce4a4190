// The throwaway PostgreSQL cluster of the tests: it starts, serves databases
// over its socket only, and leaves nothing behind.
#include "tests/support/postgres_cluster.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tool/archive/postgres.hpp"

namespace {

using velmora::testing::PostgresCluster;
using velmora::tool::postgres::Connection;
using velmora::tool::postgres::Query;

TEST(PostgresCluster, ServesNewDatabasesOverItsSocket) {
  PostgresCluster* cluster = velmora::testing::shared_postgres_cluster();
  if (cluster == nullptr) GTEST_SKIP() << velmora::testing::kNoPostgres;
  const std::string first = cluster->new_database();
  const std::string second = cluster->new_database();
  EXPECT_NE(first, second);
  Connection connection(first);
  connection.execute("CREATE TABLE t (n bigint)");
  const Connection other(second);
  // pg_tables lists the tables of the connected database only, so a table made in the first must
  // not be counted in the second. count(*) returns a row even when it is 0.
  Query query(other, "SELECT count(*) FROM pg_tables WHERE tablename = 't'");
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.integer(0), 0);
  // An empty listen_addresses means that the server opens no TCP port.
  Query tcp(connection, "SELECT current_setting('listen_addresses')");
  ASSERT_TRUE(tcp.step());
  EXPECT_EQ(tcp.text(0), "");
}

TEST(PostgresCluster, StopsAndLeavesNothingBehind) {
  const auto programs = velmora::testing::postgres_programs();
  if (!programs) GTEST_SKIP() << velmora::testing::kNoPostgres;
  std::filesystem::path folder;
  std::string uri;
  {
    // A cluster of its own rather than the shared one, because the test needs its destructor to
    // run at the end of this block.
    PostgresCluster cluster(*programs);
    folder = cluster.folder();
    uri = cluster.new_database();
    // Shows that the URI works while the cluster runs, so the failure below comes from the stop.
    // The temporary connection closes within this statement.
    EXPECT_NO_THROW(Connection{uri});
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_THROW(Connection{uri}, velmora::tool::ArchiveError);
}

}  // namespace
