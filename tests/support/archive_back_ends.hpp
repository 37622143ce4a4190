// File: the tests of the match archive, run on each back end: the SQLite file
// and a PostgreSQL database of the test process's throwaway cluster.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "tests/support/postgres_cluster.hpp"
#include "tests/support/process.hpp"
#include "tool/archive/archive_store.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/archive/postgres_archive.hpp"

namespace velmora::testing {

enum class ArchiveBackEnd { kSqlite, kPostgres };

inline const char* back_end_name(ArchiveBackEnd back_end) {
  return back_end == ArchiveBackEnd::kSqlite ? "SQLite" : "PostgreSQL";
}

inline void PrintTo(ArchiveBackEnd back_end, std::ostream* out) { *out << back_end_name(back_end); }

/** Both back ends, for INSTANTIATE_TEST_SUITE_P. */
inline auto both_back_ends() {
  return ::testing::Values(ArchiveBackEnd::kSqlite, ArchiveBackEnd::kPostgres);
}

/** The test name suffix of a back end ("SQLite", "PostgreSQL"). */
inline std::string back_end_test_name(const ::testing::TestParamInfo<ArchiveBackEnd>& info) {
  return back_end_name(info.param);
}

/**
 * A test of an archive on the back end of its parameter (ArchiveBackEnd, or a
 * tuple that starts with one): each test has a new SQLite file, or a new
 * database; a PostgreSQL test skips when PostgreSQL is not installed.
 */
template <typename Param = ArchiveBackEnd>
class ArchiveBackEndTest : public ::testing::TestWithParam<Param> {
 protected:
  ArchiveBackEnd back_end() const {
    if constexpr (std::is_same_v<Param, ArchiveBackEnd>) {
      return this->GetParam();
    } else {
      return std::get<0>(this->GetParam());
    }
  }

  void SetUp() override {
    if (back_end() != ArchiveBackEnd::kPostgres) return;
    PostgresCluster* cluster = shared_postgres_cluster();
    if (cluster == nullptr) GTEST_SKIP() << kNoPostgres;
    uri_ = cluster->new_database();
  }

  /** Opens the test's archive (again), kept open until the test ends. */
  tool::ArchiveStore& open_archive() {
    if (back_end() == ArchiveBackEnd::kSqlite) {
      opened_.push_back(std::make_unique<tool::MatchArchive>(dir_.path() / "history.sqlite"));
    } else {
      opened_.push_back(std::make_unique<tool::PostgresArchive>(uri_));
    }
    return *opened_.back();
  }

  TempDir dir_;
  std::string uri_;
  std::vector<std::unique_ptr<tool::ArchiveStore>> opened_;
};

}  // namespace velmora::testing
