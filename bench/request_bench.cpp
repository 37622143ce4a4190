// The cost of a request against a local HTTPS server: one blocking library call
// (event loop, resolution, TCP and TLS set-up, request, response, JSON) and a
// whole default-command run of the tool (six requests: login, three mapping
// documents, statistics, match history). The server answers at once, so wall
// time is the client's own work plus loopback round trips and the server's
// work; "CPU" is the benchmark thread's time alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"
#include "velmora/api.hpp"

namespace {

using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;

const std::string kStatsPath = "/stats/cod/v1/title/mw/platform/uno/gamer/Name%231/profile/type/mp";
const std::string kMatchesPath =
    "/crm/cod/v2/title/mw/platform/uno/gamer/Name%231/matches/mp/start/0/end/0/details";

// A success record whose data holds `size` bytes of statistics.
std::string record_of_size(std::size_t size) {
  std::string data = "{";
  for (std::size_t i = 0; data.size() < size; ++i) {
    if (i > 0) data += ',';
    data += "\"stat" + std::to_string(i) + "\":{\"kills\":" + std::to_string(i * 7) +
            ",\"ratio\":1.25}";
  }
  return R"({"status":"success","data":)" + data + "}}";
}

void serve_api(FakeServer& server, std::size_t body_size) {
  server.on(velmora::testing::login_target("c"), FakeResponse::json(record_of_size(0)));
  server.on(velmora::testing::api_target(kStatsPath),
            FakeResponse::json(record_of_size(body_size)));
  server.on(velmora::testing::api_target(kMatchesPath),
            FakeResponse::json(R"({"status":"success","data":{"matches":[]}})"));
  for (const char* name : {"weapon-ids.json", "game-modes.json", "perks.json"}) {
    server.on(std::string("/mappings/") + name, FakeResponse::json("{}"));
  }
}

void BM_BlockingFullData(benchmark::State& state) {
  FakeServer server;
  velmora::testing::use_fake_server(server);
  serve_api(server, static_cast<std::size_t>(state.range(0)));
  velmora::API api;
  api.login("c");
  api.ModernWarfare.fullData(velmora::platforms::Activision, "Name#1");  // fills the mapping cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(api.ModernWarfare.fullData(velmora::platforms::Activision, "Name#1"));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockingFullData)
    ->Arg(1 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::filesystem::path tool_binary() {
  if (const char* path = std::getenv("VELMORA_BINARY")) return path;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
         "velmora-stats";
}

// CPU seconds (user and system) of this process (`who` RUSAGE_SELF: the
// benchmark and the server's thread) or of its waited-for children so far.
double cpu_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time includes the process start, the in-process server's TLS work and
// the writing of the two files. Counters per request: the tool process's own
// CPU time (process start included) and this process's, which is mostly the
// server's.
void BM_DefaultCommandRun(benchmark::State& state) {
  FakeServer server;
  serve_api(server, 64 << 10);
  ::setenv("VELMORA_BINARY", tool_binary().c_str(), 1);
  velmora::testing::TempDir dir;
  velmora::testing::write_file(dir.path() / "cookie.txt", "c");
  const std::map<std::string, std::string> environment = {
      {"VELMORA_API_ORIGIN", server.origin()},
      {"VELMORA_MAPPINGS_URL", server.origin() + "/mappings"},
      {"SSL_CERT_FILE", velmora::testing::trusted_authority_file().string()}};
  const double tool_before = cpu_seconds(RUSAGE_CHILDREN);
  const double server_before = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) {
    const auto result = velmora::testing::run_binary({"-p", "Name#1"}, dir.path(), "", environment);
    if (result.exit_code != 0) state.SkipWithError(result.err.c_str());
  }
  const double requests = 6.0 * static_cast<double>(state.iterations());
  state.counters["tool_cpu_per_request_ms"] =
      1e3 * (cpu_seconds(RUSAGE_CHILDREN) - tool_before) / requests;
  state.counters["server_cpu_per_request_ms"] =
      1e3 * (cpu_seconds(RUSAGE_SELF) - server_before) / requests;
  state.counters["requests"] = 6;
  state.counters["per_request"] =
      benchmark::Counter(6.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DefaultCommandRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of a run: starting the tool and printing the help, no request.
void BM_HelpRun(benchmark::State& state) {
  velmora::testing::TempDir dir;
  const double before = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    const auto result = velmora::testing::run_program(tool_binary(), {"--help"}, dir.path());
    if (result.exit_code != 0) state.SkipWithError(result.err.c_str());
  }
  state.counters["tool_cpu_ms"] =
      1e3 * (cpu_seconds(RUSAGE_CHILDREN) - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HelpRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
