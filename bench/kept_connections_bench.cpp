// Pages of the match history fetched one after another, as the backfill does,
// over a simulated network: the fake server holds back each TLS handshake for
// two round trips (TCP and TLS) and each answer for one round trip plus the
// service's own time. Compares kept connections with a new connection (and a
// full handshake) per request, the client's way before it kept them.
//
//   build-bench/bench/kept_connections_bench
//   VELMORA_BENCH_RTT_MS=60 VELMORA_BENCH_SERVICE_MS=100 build-bench/bench/kept_connections_bench
//
// Each run logs in on a new facade (not timed: it opens the first connection),
// then times kPages blocking combatHistoryWithDate calls. Counters: per_page_ms,
// and connections (the server's count per run, the login's included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "velmora/api.hpp"
#include "velmora/internal/facade_access.hpp"
#include "velmora/internal/session.hpp"

namespace {

using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 20;
// One page's window: a day of matches, as the backfill asks for them.
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kFirstPageEnd = 1'700'000'000'000;

std::chrono::milliseconds from_environment(const char* name, std::chrono::milliseconds fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::chrono::milliseconds(std::atoll(value))
                                            : fallback;
}

std::string page_path(int page) {
  const std::int64_t end = kFirstPageEnd - page * kDayMs;
  return "/crm/cod/v2/title/mw/platform/uno/gamer/Name%231/matches/mp/start/" +
         std::to_string(end - kDayMs) + "/end/" + std::to_string(end) + "/details";
}

// A page of the size the API sends for a busy day: about 40 KB.
std::string page_record() {
  std::string summary = "{";
  for (int i = 0; i < 600; ++i) {
    if (i > 0) summary += ',';
    summary += "\"stat" + std::to_string(i) + "\":{\"kills\":" + std::to_string(i * 7) +
               ",\"ratio\":1.25}";
  }
  return R"({"status":"success","data":{"matches":[],"summary":)" + summary + "}}}";
}

void BM_BackfillPages(benchmark::State& state) {
  const bool keep = state.range(0) != 0;
  const auto round_trip = from_environment("VELMORA_BENCH_RTT_MS", std::chrono::milliseconds(120));
  const auto service = from_environment("VELMORA_BENCH_SERVICE_MS", std::chrono::milliseconds(300));

  FakeServer server;
  velmora::testing::use_fake_server(server);
  // The shipped mapping documents: the pages alone go over the network.
  ::unsetenv("VELMORA_MAPPINGS_URL");
  velmora::internal::reset_session_for_testing();
  server.on(velmora::testing::login_target("c"),
            FakeResponse::json(R"({"status":"success","data":{}})"));
  const FakeResponse page = FakeResponse::json(page_record());
  for (int i = 0; i < kPages; ++i) server.on(velmora::testing::api_target(page_path(i)), page);
  server.simulate_network({2 * round_trip, round_trip + service});

  std::size_t connections = 0;
  double timed_seconds = 0;
  for (auto _ : state) {
    const std::size_t before = server.connections();
    velmora::API api;
    if (!keep) velmora::internal::FacadeAccess::client(api).forget_connections();
    api.login("c");
    const auto started = Clock::now();
    for (int i = 0; i < kPages; ++i) {
      const std::int64_t end = kFirstPageEnd - i * kDayMs;
      benchmark::DoNotOptimize(api.ModernWarfare.combatHistoryWithDate(
          velmora::platforms::Activision, "Name#1", end - kDayMs, end));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetIterationTime(seconds);
    timed_seconds += seconds;
    connections += server.connections() - before;
  }
  state.SetLabel(keep ? "kept connections" : "new connection per request");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["per_page_ms"] = 1e3 * timed_seconds / (kPages * iterations);
  state.counters["connections"] = static_cast<double>(connections) / iterations;
  state.counters["rtt_ms"] = static_cast<double>(round_trip.count());
  state.counters["service_ms"] = static_cast<double>(service.count());
}
BENCHMARK(BM_BackfillPages)
    ->ArgName("keep")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
