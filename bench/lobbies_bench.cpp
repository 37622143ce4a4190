// --lobbies over a simulated network: the fake server holds back each TLS
// handshake for two round trips (TCP and TLS) and each answer for one round
// trip plus the service's own time. An archive holds a player's matches
// without lobbies; one run asks for all of them (newest first, in rounds of
// 20, no pause between rounds) with the default limit of requests in flight
// (6) and with one request at a time (VELMORA_PARALLEL_REQUESTS=1). Each
// lobby is the demo's made-up one of its match: two teams of 6.
//
//   build-bench/bench/lobbies_bench
//   VELMORA_BENCH_LOBBIES=200 build-bench/bench/lobbies_bench
//   VELMORA_BENCH_RTT_MS=60 VELMORA_BENCH_SERVICE_MS=100 build-bench/bench/lobbies_bench
//
// Each run is one fill_lobbies on a new facade and a fresh copy of the
// archive in a scratch directory: login, the lobby requests, each lobby kept
// in its own transaction. Counters: wall_ms; lobbies (kept in the run);
// per_lobby_ms; connections (the server's count per run); rtt_ms, service_ms.
#include <benchmark/benchmark.h>

#include <boost/json/serialize.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/demo/demo_lobbies.hpp"
#include "tests/support/fake_api_answers.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/made_up_history.hpp"
#include "tests/support/process.hpp"
#include "tool/archive/lobbies_command.hpp"
#include "tool/archive/match_archive.hpp"
#include "velmora/api.hpp"
#include "velmora/internal/session.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::login_target;
using Clock = std::chrono::steady_clock;

constexpr const char* kCookie = "c";
constexpr const char* kPlayer = "Name#1";

std::int64_t number_from_environment(const char* name, std::int64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoll(value) : fallback;
}

// A fake API with the login and the lobby of each of `matches` matches, over
// the simulated network, and a scratch directory with the cookie and an
// archive of those matches (ids 1 to `matches`), kept aside as a template.
class Setting {
 public:
  explicit Setting(std::int64_t matches) : matches_(matches) {
    round_trip_ = std::chrono::milliseconds(number_from_environment("VELMORA_BENCH_RTT_MS", 120));
    service_ = std::chrono::milliseconds(number_from_environment("VELMORA_BENCH_SERVICE_MS", 300));
    velmora::testing::use_fake_server(server_);
    ::unsetenv("VELMORA_MAPPINGS_URL");
    velmora::internal::reset_session_for_testing();
    server_.on(login_target(kCookie), FakeResponse::json(R"({"status":"success","data":{}})"));
    for (std::int64_t id = 1; id <= matches_; ++id) {
      const velmora::demo::KnownPlayers known{velmora::testing::api_match(id, "Name", "77")};
      server_.on(velmora::testing::lobby_path(std::to_string(id)),
                 FakeResponse::json(boost::json::serialize(velmora::demo::made_up_lobby(known))));
    }
    server_.simulate_network({2 * round_trip_, round_trip_ + service_});
    previous_ = fs::current_path();
    fs::current_path(directory_.path());
    velmora::testing::write_file("cookie.txt", kCookie);
    fs::permissions("cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories("template");
    velmora::tool::MatchArchive archive(template_file());
    constexpr auto kMerge =
        static_cast<std::int64_t>(velmora::tool::MatchArchive::kMaxMatchesPerMerge);
    for (std::int64_t first = 1; first <= matches_; first += kMerge) {
      archive.merge(kPlayer, velmora::testing::made_up_history(
                                 first, std::min(matches_, first + kMerge - 1), "Name", "77"));
    }
  }
  ~Setting() { fs::current_path(previous_); }

  // stats/ with a fresh copy of the archive, no lobby kept.
  void fresh_stats() const {
    fs::remove_all("stats");
    fs::create_directories("stats");
    fs::copy_file(template_file(), "stats/history.sqlite");
  }

  FakeServer& server() { return server_; }
  std::int64_t matches() const { return matches_; }
  std::chrono::milliseconds round_trip() const { return round_trip_; }
  std::chrono::milliseconds service() const { return service_; }

 private:
  static fs::path template_file() { return "template/history.sqlite"; }

  std::int64_t matches_;
  FakeServer server_;
  velmora::testing::TempDir directory_;
  fs::path previous_;
  std::chrono::milliseconds round_trip_{0};
  std::chrono::milliseconds service_{0};
};

// Args: the limit of requests in flight (6 is the default, 1 one at a time).
void BM_Lobbies(benchmark::State& state) {
  const auto limit = static_cast<std::size_t>(state.range(0));
  Setting setting(number_from_environment("VELMORA_BENCH_LOBBIES", 1000));
  velmora::tool::LobbyOptions options;
  options.parallel_requests = limit;
  options.pause = std::chrono::milliseconds(0);
  double timed_seconds = 0;
  std::size_t kept = 0;
  std::size_t connections = 0;
  for (auto _ : state) {
    setting.fresh_stats();
    velmora::internal::reset_session_for_testing();
    const std::size_t before = setting.server().connections();
    velmora::API api;
    const auto started = Clock::now();
    const velmora::tool::LobbiesResult result =
        velmora::tool::fill_lobbies(api, std::string(kPlayer), {}, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (result.tally.kept != static_cast<std::size_t>(setting.matches())) {
      state.SkipWithError("not every lobby was kept");
    }
    state.SetIterationTime(seconds);
    timed_seconds += seconds;
    kept += result.tally.kept;
    connections += setting.server().connections() - before;
  }
  state.SetLabel(std::to_string(setting.matches()) + " lobbies, at most " + std::to_string(limit) +
                 " in flight");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["wall_ms"] = 1e3 * timed_seconds / iterations;
  state.counters["lobbies"] = static_cast<double>(kept) / iterations;
  state.counters["per_lobby_ms"] =
      1e3 * timed_seconds / static_cast<double>(std::max<std::size_t>(1, kept));
  state.counters["connections"] = static_cast<double>(connections) / iterations;
  state.counters["rtt_ms"] = static_cast<double>(setting.round_trip().count());
  state.counters["service_ms"] = static_cast<double>(setting.service().count());
}
BENCHMARK(BM_Lobbies)
    ->ArgNames({"limit"})
    ->Arg(6)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
