// `-a` (every data set, with userInfo.json) over a simulated network: the fake
// server holds back each TLS handshake for two round trips (TCP and TLS) and
// each answer for one round trip plus the service's own time. Compares the
// tool's fetch as it was (one request after another, each on a new connection
// with a full handshake) with requests in flight together over kept
// connections, at the default limit of 6 and at others; and, with the second
// argument 1, with the mapping documents fetched from a mapping host
// (VELMORA_MAPPINGS_URL, the same fake server) instead of the shipped copies.
//
//   build-bench/bench/parallel_fetch_bench
//   VELMORA_BENCH_RTT_MS=60 VELMORA_BENCH_SERVICE_MS=100 build-bench/bench/parallel_fetch_bench
//
// Each run is one whole get_and_save_data on a new facade in a scratch
// directory: login, the ten requests, the eleven saves. Counters: wall_ms;
// connections (the server's count per run); reference_ms, a login on a new
// facade plus the slowest single request on its kept connection, measured
// once; goal_ms, 1.5 times that; new_connection_reference_ms, a login plus
// one request on a new connection, and new_connection_goal_ms, 1.5 times that.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "tests/support/process.hpp"
#include "tool/fetch/fetch_driver.hpp"
#include "velmora/api.hpp"
#include "velmora/internal/facade_access.hpp"
#include "velmora/internal/session.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::login_target;
using Clock = std::chrono::steady_clock;
using velmora::platforms;

constexpr const char* kCookie = "c";

std::chrono::milliseconds from_environment(const char* name, std::chrono::milliseconds fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::chrono::milliseconds(std::atoll(value))
                                            : fallback;
}

// An answer of about `bytes` bytes, as the API's records are tens of KB.
std::string record_of_size(std::size_t bytes) {
  std::string data = "{";
  for (std::size_t i = 0; data.size() < bytes; ++i) {
    if (i > 0) data += ',';
    data += "\"stat" + std::to_string(i) + "\":{\"kills\":" + std::to_string(i * 7) + "}";
  }
  return R"({"status":"success","data":)" + data + "}}";
}

// Every request of -a after the login, with the blocking call that makes it alone.
struct DataSetRequest {
  std::string target;
  std::function<void(velmora::API&)> call;
};

std::vector<DataSetRequest> all_stats_requests() {
  const std::string player = "Name%231";
  const std::string me = "platform/battle/gamer/Name%231234567";
  return {
      {api_target("/stats/cod/v1/title/mw/platform/uno/gamer/" + player + "/profile/type/mp"),
       [](velmora::API& api) { api.ModernWarfare.fullData(platforms::Activision, "Name#1"); }},
      {api_target("/crm/cod/v2/title/mw/platform/uno/gamer/" + player +
                  "/matches/mp/start/0/end/0/details"),
       [](velmora::API& api) { api.ModernWarfare.combatHistory(platforms::Activision, "Name#1"); }},
      {api_target("/loot/title/mw/platform/uno/gamer/" + player + "/status/en"),
       [](velmora::API& api) { api.ModernWarfare.seasonLoot(platforms::Activision, "Name#1"); }},
      {api_target("/ce/v1/title/mw/platform/acti/gameType/mp/communityMapData/availability"),
       [](velmora::API& api) { api.ModernWarfare.mapList(platforms::Activision); }},
      {api_target("/userfeed/v1/friendFeed/" + me + "/friendFeedEvents/en"),
       [](velmora::API& api) { api.Me.friendFeed(); }},
      {api_target(std::string("/userfeed/v1/friendFeed/rendered/en/") + kCookie),
       [](velmora::API& api) { api.Me.eventFeed(); }},
      {api_target("/inventory/v1/title/mw/" + me + "/currency"),
       [](velmora::API& api) { api.Me.codPoints(); }},
      {api_target("/crm/cod/v2/accounts/" + me),
       [](velmora::API& api) { api.Me.connectedAccounts(); }},
      {api_target("/preferences/v1/" + me + "/list"), [](velmora::API& api) { api.Me.settings(); }},
      // The logged-in identities share the login's path.
      {login_target(kCookie), [](velmora::API& api) { api.Me.loggedInIdentities(); }},
  };
}

// A fake API with every data set of -a, over the simulated network, and a
// scratch working directory with the cookie and userInfo.json. With
// `mapping_host`, the server also serves the mapping documents (the copies of
// data/mappings/) and the library fetches them from it.
class Setting {
 public:
  explicit Setting(bool mapping_host) {
    round_trip_ = from_environment("VELMORA_BENCH_RTT_MS", std::chrono::milliseconds(120));
    service_ = from_environment("VELMORA_BENCH_SERVICE_MS", std::chrono::milliseconds(300));
    velmora::testing::use_fake_server(server_);
    mappings_url_ = server_.origin() + "/mappings";
    mapping_host_ = mapping_host;
    for (const char* document : {"weapon-ids.json", "game-modes.json", "perks.json"}) {
      server_.on(std::string("/mappings/") + document,
                 FakeResponse::json(velmora::testing::read_file(fs::path(VELMORA_SOURCE_DIR) /
                                                                "data/mappings" / document)));
    }
    use_mapping_host(mapping_host_);
    for (const DataSetRequest& request : all_stats_requests()) {
      server_.on(request.target, FakeResponse::json(record_of_size(20'000)));
    }
    server_.on(login_target(kCookie), FakeResponse::json(R"({"status":"success","data":{}})"));
    server_.simulate_network({2 * round_trip_, round_trip_ + service_});
    previous_ = fs::current_path();
    fs::current_path(directory_.path());
    velmora::testing::write_file("cookie.txt", kCookie);
    fs::permissions("cookie.txt", fs::perms::owner_read | fs::perms::owner_write);
    velmora::testing::write_file(
        "userInfo.json", R"({"userInfo":{"userName":"Me"},"identities":[)"
                         R"({"provider":"battle","username":"Name#1234567","accountID":7}]})");
  }
  ~Setting() { fs::current_path(previous_); }

  FakeServer& server() { return server_; }
  std::chrono::milliseconds round_trip() const { return round_trip_; }
  std::chrono::milliseconds service() const { return service_; }

  // A login on a new facade plus the slowest single request on its kept
  // connection, with the shipped mapping documents.
  double reference_seconds() {
    use_mapping_host(false);
    velmora::API api;
    auto started = Clock::now();
    api.login(kCookie);
    const double login = std::chrono::duration<double>(Clock::now() - started).count();
    double slowest = 0;
    for (const DataSetRequest& request : all_stats_requests()) {
      started = Clock::now();
      request.call(api);
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - started).count());
    }
    use_mapping_host(mapping_host_);
    return login + slowest;
  }

  // A login on a new facade plus one request on a new connection (of another
  // new facade), with the shipped mapping documents.
  double new_connection_reference_seconds() {
    use_mapping_host(false);
    velmora::API api;
    auto started = Clock::now();
    api.login(kCookie);
    const double login = std::chrono::duration<double>(Clock::now() - started).count();
    velmora::API fresh;
    started = Clock::now();
    all_stats_requests().front().call(fresh);
    const double request = std::chrono::duration<double>(Clock::now() - started).count();
    use_mapping_host(mapping_host_);
    return login + request;
  }

  // Starts a fresh session that reads the mapping documents from the server,
  // or (without a mapping host) uses the shipped copies, so that the API's
  // requests alone go over the network.
  void use_mapping_host(bool mapping_host) const {
    if (mapping_host) {
      ::setenv("VELMORA_MAPPINGS_URL", mappings_url_.c_str(), 1);
    } else {
      ::unsetenv("VELMORA_MAPPINGS_URL");
    }
    velmora::internal::reset_session_for_testing();
  }

 private:
  FakeServer server_;
  velmora::testing::TempDir directory_;
  fs::path previous_;
  std::chrono::milliseconds round_trip_{0};
  std::chrono::milliseconds service_{0};
  std::string mappings_url_;
  bool mapping_host_ = false;
};

// Args: the limit of requests in flight, 0 for the tool as it was (one after
// another, each on a new connection); 1 to fetch the mapping documents from a
// mapping host.
void BM_AllStats(benchmark::State& state) {
  const bool as_it_was = state.range(0) == 0;
  const bool mapping_host = state.range(1) == 1;
  const std::string limit = as_it_was ? "1" : std::to_string(state.range(0));
  Setting setting(mapping_host);
  const double reference = setting.reference_seconds();
  const double new_connection_reference = setting.new_connection_reference_seconds();

  velmora::tool::FetchSelection selection;
  selection.all_stats = true;
  std::size_t connections = 0;
  double timed_seconds = 0;
  for (auto _ : state) {
    fs::remove_all("stats");
    // A run reads the mapping documents anew, as every run of the tool does.
    setting.use_mapping_host(mapping_host);
    const std::size_t before = setting.server().connections();
    velmora::API api;
    if (as_it_was) velmora::internal::FacadeAccess::client(api).forget_connections();
    const auto started = Clock::now();
    const velmora::tool::FetchOutcome outcome =
        velmora::tool::get_and_save_data(api, std::string("Name#1"), selection, std::stoul(limit));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (outcome.error_answers != 0) state.SkipWithError("a data set came back as an error");
    state.SetIterationTime(seconds);
    timed_seconds += seconds;
    connections += setting.server().connections() - before;
  }
  state.SetLabel((as_it_was ? std::string("one after another, a new connection each")
                            : "in flight together, at most " + limit + ", kept connections") +
                 (mapping_host ? ", mapping documents from a host" : ""));
  const double iterations = static_cast<double>(state.iterations());
  state.counters["wall_ms"] = 1e3 * timed_seconds / iterations;
  state.counters["connections"] = static_cast<double>(connections) / iterations;
  state.counters["reference_ms"] = 1e3 * reference;
  state.counters["goal_ms"] = 1.5e3 * reference;
  state.counters["new_connection_reference_ms"] = 1e3 * new_connection_reference;
  state.counters["new_connection_goal_ms"] = 1.5e3 * new_connection_reference;
  state.counters["rtt_ms"] = static_cast<double>(setting.round_trip().count());
  state.counters["service_ms"] = static_cast<double>(setting.service().count());
}
BENCHMARK(BM_AllStats)
    ->ArgNames({"limit", "mappings"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({6, 0})
    ->Args({10, 0})
    ->Args({4, 1})
    ->Args({6, 1})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
