// The match archive's costs with real-sized matches: the demo's 20 sample
// matches (data/demo/match_history.json, each with its loadouts, about 5 KB of
// JSON), copied with new ids and times.
//   - MergeOnePageIntoLargeArchive: what a fetch adds, 20 new matches merged
//     into an archive that already holds 100,000;
//   - BulkMerge/N: merging pages of N new matches into a growing archive, in
//     matches per second (N = 20 is a backfill's page, 100 the most a merge takes);
//   - the file size per archived match, printed once the 100,000 are in;
//   - the same merges into a PostgreSQL archive (.../PostgreSQL), on a
//     throwaway cluster on a unix socket with fsync off, as the tests start it
//     (skipped without PostgreSQL's programs): the cost of the server's
//     round trips and of SERIALIZABLE transactions beside SQLite's.
// Runs in a scratch directory under the system's temporary directory ($TMPDIR),
// so the figures include that file system's costs.
#include <benchmark/benchmark.h>

#include <boost/json/value.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/postgres_cluster.hpp"
#include "tests/support/process.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/archive/postgres_archive.hpp"
#include "tool/store/files.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using velmora::tool::MatchArchive;
using velmora::tool::PostgresArchive;

constexpr std::int64_t kLargeArchive = 100'000;

const json::array& sample_matches() {
  static const json::value sample = velmora::tool::read_json_file(
      fs::path(VELMORA_SOURCE_DIR) / "data" / "demo" / "match_history.json");
  return sample.at("data").at("matches").as_array();
}

// A match history of `count` matches with the ids first, first + 1, ...,
// each ending ten minutes before the one of the id before it.
json::value history(std::int64_t first, std::int64_t count) {
  const json::array& sample = sample_matches();
  json::array matches;
  matches.reserve(static_cast<std::size_t>(count));
  for (std::int64_t id = first; id < first + count; ++id) {
    json::object match = sample[static_cast<std::size_t>(id) % sample.size()].as_object();
    const std::int64_t end = 1'700'000'000 - id * 600;
    match["matchID"] = std::to_string(id);
    match["utcStartSeconds"] = end - 540;
    match["utcEndSeconds"] = end;
    matches.push_back(std::move(match));
  }
  return json::object{{"status", "success"},
                      {"data", {{"summary", json::object{}}, {"matches", std::move(matches)}}}};
}

// The archive of 100,000 matches, made once for the whole run.
struct LargeArchive {
  velmora::testing::TempDir dir;
  fs::path file = dir.path() / "history.sqlite";
  std::int64_t next_id = 0;

  LargeArchive() {
    {
      MatchArchive archive(file);
      // In merges of the most matches one takes.
      constexpr auto kMerge = static_cast<std::int64_t>(MatchArchive::kMaxMatchesPerMerge);
      for (; next_id < kLargeArchive; next_id += kMerge) {
        archive.merge("Kestrel#4820175", history(next_id, kMerge));
      }
    }
    // Closed, so the write-ahead log is folded into the file.
    const double bytes = static_cast<double>(fs::file_size(file));
    std::cerr << "match archive: " << kLargeArchive << " matches in " << bytes / 1e6 << " MB, "
              << static_cast<std::int64_t>(bytes / kLargeArchive) << " bytes per match\n";
  }
};

LargeArchive& large_archive() {
  static LargeArchive archive;
  return archive;
}

void MergeOnePageIntoLargeArchive(benchmark::State& state) {
  LargeArchive& large = large_archive();
  MatchArchive archive(large.file);
  json::value page;  // made and destroyed outside the timed part
  for (auto _ : state) {
    state.PauseTiming();
    page = history(large.next_id, 20);
    large.next_id += 20;
    state.ResumeTiming();
    benchmark::DoNotOptimize(archive.merge("Kestrel#4820175", page));
  }
  state.counters["bytes_per_match"] =
      static_cast<double>(fs::file_size(large.file)) / static_cast<double>(archive.count());
}
BENCHMARK(MergeOnePageIntoLargeArchive)->Unit(benchmark::kMillisecond)->Iterations(200);

void BulkMerge(benchmark::State& state) {
  const std::int64_t page_size = state.range(0);
  velmora::testing::TempDir dir;
  MatchArchive archive(dir.path() / "history.sqlite");
  std::int64_t next_id = 0;
  json::value page;  // made and destroyed outside the timed part
  for (auto _ : state) {
    state.PauseTiming();
    page = history(next_id, page_size);
    next_id += page_size;
    state.ResumeTiming();
    benchmark::DoNotOptimize(archive.merge("Kestrel#4820175", page));
  }
  state.SetItemsProcessed(state.iterations() * page_size);
}
BENCHMARK(BulkMerge)
    ->Arg(20)
    ->Arg(static_cast<std::int64_t>(MatchArchive::kMaxMatchesPerMerge))
    ->Unit(benchmark::kMillisecond);

// The database of 100,000 matches on the throwaway cluster, made once for the
// whole run; none without PostgreSQL's programs.
struct LargePostgresArchive {
  std::string uri;
  std::int64_t next_id = 0;

  explicit LargePostgresArchive(velmora::testing::PostgresCluster& cluster)
      : uri(cluster.new_database()) {
    PostgresArchive archive(uri);
    constexpr auto kMerge = static_cast<std::int64_t>(MatchArchive::kMaxMatchesPerMerge);
    for (; next_id < kLargeArchive; next_id += kMerge) {
      archive.merge("Kestrel#4820175", history(next_id, kMerge));
    }
  }
};

LargePostgresArchive* large_postgres_archive() {
  velmora::testing::PostgresCluster* cluster = velmora::testing::shared_postgres_cluster();
  if (cluster == nullptr) return nullptr;
  static LargePostgresArchive archive(*cluster);
  return &archive;
}

void MergeOnePageIntoLargePostgresArchive(benchmark::State& state) {
  LargePostgresArchive* large = large_postgres_archive();
  if (large == nullptr) {
    state.SkipWithError(velmora::testing::kNoPostgres);
    return;
  }
  PostgresArchive archive(large->uri);
  json::value page;  // made and destroyed outside the timed part
  for (auto _ : state) {
    state.PauseTiming();
    page = history(large->next_id, 20);
    large->next_id += 20;
    state.ResumeTiming();
    benchmark::DoNotOptimize(archive.merge("Kestrel#4820175", page));
  }
}
BENCHMARK(MergeOnePageIntoLargePostgresArchive)
    ->Name("MergeOnePageIntoLargeArchive/PostgreSQL")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BulkMergePostgres(benchmark::State& state) {
  velmora::testing::PostgresCluster* cluster = velmora::testing::shared_postgres_cluster();
  if (cluster == nullptr) {
    state.SkipWithError(velmora::testing::kNoPostgres);
    return;
  }
  const std::int64_t page_size = state.range(0);
  PostgresArchive archive(cluster->new_database());
  std::int64_t next_id = 0;
  json::value page;  // made and destroyed outside the timed part
  for (auto _ : state) {
    state.PauseTiming();
    page = history(next_id, page_size);
    next_id += page_size;
    state.ResumeTiming();
    benchmark::DoNotOptimize(archive.merge("Kestrel#4820175", page));
  }
  state.SetItemsProcessed(state.iterations() * page_size);
}
BENCHMARK(BulkMergePostgres)
    ->Name("BulkMerge/PostgreSQL")
    ->Arg(20)
    ->Arg(static_cast<std::int64_t>(MatchArchive::kMaxMatchesPerMerge))
    ->Unit(benchmark::kMillisecond);

}  // namespace
