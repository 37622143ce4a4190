// The match report at archive sizes players reach.
//
// BM_WriteReport: report.html and matches.csv of 100,000 archived matches, one
// player or ten (each with three lifetime snapshots), written into a scratch
// directory (figures include the atomic writes with their sync). Counters: the
// sizes of the page and of the CSV.
//
// BM_DrawPage: headless Chromium drawing the page of a demo-sized archive (300
// matches of one player) and of ten players with 100,000 matches. The time is
// the page's own measure, from the start of loading until the charts in sight
// in a 1280 x 900 window have drawn (its data-draw-ms; charts further down
// draw when scrolled to); the counter browser_run_s is the whole browser run
// including its start, page_MB the page's size. Needs `chromium`; skipped
// without it.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON
//   cmake --build build-bench --target report_bench && build-bench/bench/report_bench
//
// On a busy machine the figures vary from run to run; --benchmark_repetitions=5
// gives their median.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/headless_browser.hpp"
#include "tests/support/made_up_matches.hpp"
#include "tests/support/process.hpp"
#include "tool/report/report_files.hpp"
#include "tool/store/files.hpp"

namespace {

using velmora::tool::ArchivedMatch;

using velmora::testing::kLastStart;
const std::filesystem::path kDemoStats =
    std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / "demo" / "stats.json";

std::string player_name(std::size_t p) { return "Player#" + std::to_string(1000000 + p); }

std::vector<ArchivedMatch> archive(std::size_t matches, std::size_t players) {
  std::vector<ArchivedMatch> all;
  all.reserve(matches);
  for (std::size_t p = 0; p < players; ++p) {
    for (ArchivedMatch& match : velmora::testing::made_up_matches(
             player_name(p), matches / players, kLastStart, static_cast<std::uint32_t>(p + 1))) {
      all.push_back(std::move(match));
    }
  }
  return all;
}

// Three snapshots a week apart for each player.
velmora::tool::SnapshotsByPlayer snapshots(std::size_t players) {
  const boost::json::value stats = velmora::tool::read_json_file(kDemoStats);
  velmora::tool::SnapshotsByPlayer all;
  for (std::size_t p = 0; p < players; ++p) {
    for (int week = 2; week >= 0; --week) {
      all[player_name(p)].push_back(
          velmora::testing::snapshot_of(stats, kLastStart - week * 7 * 86400));
    }
  }
  return all;
}

void BM_WriteReport(benchmark::State& state) {
  const auto players = static_cast<std::size_t>(state.range(0));
  const std::vector<ArchivedMatch> matches = archive(100000, players);
  const velmora::tool::SnapshotsByPlayer lifetime = snapshots(players);
  velmora::testing::TempDir dir;
  velmora::tool::ReportSummary summary;
  for (auto _ : state) {
    summary = velmora::tool::write_report_files(matches, lifetime, dir.path(), kLastStart);
  }
  state.counters["page_MB"] = static_cast<double>(std::filesystem::file_size(summary.page)) / 1e6;
  state.counters["csv_MB"] = static_cast<double>(std::filesystem::file_size(summary.csv)) / 1e6;
  state.counters["matches"] = static_cast<double>(summary.matches);
}
BENCHMARK(BM_WriteReport)->Arg(1)->Arg(10)->ArgName("players")->Unit(benchmark::kMillisecond);

void BM_DrawPage(benchmark::State& state) {
  const std::optional<std::filesystem::path> chromium = velmora::testing::find_chromium();
  if (!chromium) {
    state.SkipWithError("chromium is not installed");
    return;
  }
  const auto players = static_cast<std::size_t>(state.range(0));
  const auto matches = static_cast<std::size_t>(state.range(1));
  velmora::testing::TempDir dir;
  const velmora::tool::ReportSummary summary = velmora::tool::write_report_files(
      archive(matches, players), snapshots(players), dir.path(), kLastStart);
  double browser_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const velmora::testing::BrowserRun run =
        velmora::testing::open_in_browser(*chromium, summary.page, dir.path(), 1280, 900);
    browser_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::optional<std::string> ready =
        velmora::testing::attribute_of(run.dom, "html", "data-ready");
    const std::optional<std::string> draw_ms =
        velmora::testing::attribute_of(run.dom, "html", "data-draw-ms");
    if (run.exit_code != 0 || ready != "true" || !draw_ms) {
      state.SkipWithError("the page did not finish drawing");
      return;
    }
    state.SetIterationTime(std::stod(*draw_ms) / 1000);
  }
  state.counters["browser_run_s"] =
      benchmark::Counter(browser_seconds, benchmark::Counter::kAvgIterations);
  state.counters["page_MB"] = static_cast<double>(std::filesystem::file_size(summary.page)) / 1e6;
}
BENCHMARK(BM_DrawPage)
    ->Args({1, 300})
    ->Args({10, 100000})
    ->ArgNames({"players", "matches"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
