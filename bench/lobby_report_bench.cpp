// The match report of an archive whose matches have their lobbies.
//
// The archive: ten players with 2,000 matches each, every match with its
// lobby (20,000 lobbies): 1,800 multiplayer matches of 12 players and 200
// Warzone matches of 150 players per player (516,000 lobby players in all),
// made once into stats/history.sqlite of a scratch directory.
//
// BM_ReadLobbies: the lobbies of all ten players read as the report reads
// them (read_match_lobbies: one query per player, the whole scoreboard kept
// for the last matches only). Counter: lobbies. BM_ReadLobbiesOneByOne: the
// same lobbies' players asked for one match at a time, for comparison.
// BM_LobbyReport: the whole --report of that directory (write_report: the
// matches, snapshots and lobbies read from the file, the page and the CSV
// written). Counters: page_MB, lobbies. BM_MatchReport: the same whole
// --report of ten players with 10,000 matches each (100,000 matches, no
// lobby), the figure the lobbies' report is held to.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON
//   cmake --build build-bench --target lobby_report_bench && build-bench/bench/lobby_report_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/made_up_history.hpp"
#include "tests/support/made_up_lobbies.hpp"
#include "tests/support/process.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/archive/player_archive.hpp"
#include "tool/report/match_lobbies.hpp"
#include "tool/report/report_command.hpp"

namespace {

using velmora::tool::ArchivedMatch;
using velmora::tool::HistoryKind;
using velmora::tool::MatchArchive;

constexpr std::size_t kPlayers = 10;
constexpr std::int64_t kMultiplayerMatches = 1800;
constexpr std::int64_t kWarzoneMatches = 200;
// A merge takes a page of at most this many matches.
constexpr std::int64_t kPage = 100;

std::string player_name(std::size_t p) { return "Player" + std::to_string(p); }

// The archive of the benchmark in `dir`/history.sqlite, made on first use.
const std::filesystem::path& archive_dir() {
  static velmora::testing::TempDir dir;
  static const bool made = [] {
    MatchArchive archive(velmora::tool::archive_path(dir.path()));
    for (std::size_t p = 0; p < kPlayers; ++p) {
      const std::int64_t first = static_cast<std::int64_t>(p) * 10000 + 1;
      const auto merge = [&](std::int64_t from, std::int64_t count, const HistoryKind& kind) {
        for (std::int64_t id = from; id < from + count; id += kPage) {
          archive.merge(
              player_name(p),
              velmora::testing::made_up_history(id, std::min(id + kPage, from + count) - 1,
                                                player_name(p), std::to_string(700 + p)),
              kind);
        }
      };
      merge(first, kMultiplayerMatches, {});
      merge(first + kMultiplayerMatches, kWarzoneMatches, {"mw", "wz"});
    }
    std::uint32_t seed = 0;
    archive.for_each_match([&](const ArchivedMatch& match) {
      archive.add_lobby({match.title, match.mode_type}, match.match_id, 0,
                        velmora::testing::lobby_answer(
                            match.match_id, velmora::testing::made_up_lobby(match, ++seed)));
    });
    return true;
  }();
  (void)made;
  return dir.path();
}

void BM_ReadLobbies(benchmark::State& state) {
  const std::filesystem::path dir = archive_dir();
  const MatchArchive archive = MatchArchive::open_for_reading(velmora::tool::archive_path(dir));
  std::vector<std::vector<ArchivedMatch>> matches(kPlayers);
  const std::vector<std::string> keys = archive.players();
  for (std::size_t p = 0; p < keys.size(); ++p) {
    archive.for_each_match(keys[p],
                           [&](const ArchivedMatch& match) { matches[p].push_back(match); });
  }
  std::size_t lobbies = 0;
  for (auto _ : state) {
    lobbies = 0;
    for (std::size_t p = 0; p < keys.size(); ++p) {
      lobbies += velmora::tool::read_match_lobbies(archive, keys[p], matches[p]).size();
    }
  }
  state.counters["lobbies"] = static_cast<double>(lobbies);
}
BENCHMARK(BM_ReadLobbies)->Unit(benchmark::kMillisecond);

// For comparison: the same lobbies asked for one match at a time (lobby_players).
void BM_ReadLobbiesOneByOne(benchmark::State& state) {
  const MatchArchive archive =
      MatchArchive::open_for_reading(velmora::tool::archive_path(archive_dir()));
  std::vector<ArchivedMatch> matches;
  archive.for_each_match([&](const ArchivedMatch& match) { matches.push_back(match); });
  std::size_t players = 0;
  for (auto _ : state) {
    players = 0;
    for (const ArchivedMatch& match : matches) {
      players += archive.lobby_players({match.title, match.mode_type}, match.match_id).size();
    }
  }
  state.counters["lobby_players"] = static_cast<double>(players);
}
BENCHMARK(BM_ReadLobbiesOneByOne)->Unit(benchmark::kMillisecond);

// Ten players with 10,000 multiplayer matches each and no lobby, made on first use.
const std::filesystem::path& match_archive_dir() {
  static velmora::testing::TempDir dir;
  static const bool made = [] {
    MatchArchive archive(velmora::tool::archive_path(dir.path()));
    constexpr std::int64_t kMatches = 10000;
    for (std::size_t p = 0; p < kPlayers; ++p) {
      const std::int64_t first = static_cast<std::int64_t>(p) * 100000 + 1;
      for (std::int64_t id = first; id < first + kMatches; id += kPage) {
        archive.merge(player_name(p),
                      velmora::testing::made_up_history(id, id + kPage - 1, player_name(p),
                                                        std::to_string(700 + p)));
      }
    }
    return true;
  }();
  (void)made;
  return dir.path();
}

void BM_MatchReport(benchmark::State& state) {
  const std::filesystem::path dir = match_archive_dir();
  for (auto _ : state) {
    std::ostringstream line;
    velmora::tool::write_report(std::nullopt, dir, line);
  }
  state.counters["page_MB"] =
      static_cast<double>(std::filesystem::file_size(dir / "report.html")) / 1e6;
  state.counters["matches"] =
      static_cast<double>(MatchArchive::open_for_reading(velmora::tool::archive_path(dir)).count());
}
BENCHMARK(BM_MatchReport)->Unit(benchmark::kMillisecond);

void BM_LobbyReport(benchmark::State& state) {
  const std::filesystem::path dir = archive_dir();
  for (auto _ : state) {
    std::ostringstream line;
    velmora::tool::write_report(std::nullopt, dir, line);
  }
  state.counters["page_MB"] =
      static_cast<double>(std::filesystem::file_size(dir / "report.html")) / 1e6;
  state.counters["lobbies"] = static_cast<double>(
      MatchArchive::open_for_reading(velmora::tool::archive_path(dir)).lobby_count());
}
BENCHMARK(BM_LobbyReport)->Unit(benchmark::kMillisecond);

}  // namespace
