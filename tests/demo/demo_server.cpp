// velmora-demo-server: a local stand-in for the web API and the mapping host
// that answers with the sample data of data/demo/, so that velmora-stats can be
// tried end to end without an account and without a network.
//
// It is the tests' FakeServer (HTTPS on 127.0.0.1, certificate from a test
// authority made at start) with one route per path that the tool requests.
// Behind the sample's 20 matches lies an older history for --backfill: 300
// made-up matches over the eight weeks before them, 20 per page of the dated
// match history, an older page for each end time the tool asks with. The
// player also played Warzone: the Warzone statistics come from data/demo/, the
// Warzone match history is made up (120 matches over the weeks before the
// sample, the newest 20 in the undated history, all of them in the dated pages).
// It writes the authority's certificate to --ca-file (the value for
// SSL_CERT_FILE), then its port to --port-file (which therefore also says that
// it is ready), logs every request on standard output, and serves until it
// receives SIGTERM, SIGINT or SIGHUP, or until the process that started it
// ends. scripts/demo.sh runs it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/fake_server.hpp"
#include "tests/support/made_up_warzone.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_certificates.hpp"
#include "velmora/common.hpp"
#include "velmora/internal/path_encoding.hpp"
#include "velmora/json.hpp"
#include "velmora/user.hpp"

namespace {

namespace fs = std::filesystem;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::RecordedRequest;

constexpr const char* kUsage =
    "usage: velmora-demo-server --data DIR --mappings DIR --cookie COOKIE --player NAME\n"
    "                           --ca-file FILE --port-file FILE\n";

constexpr std::string_view kApiPrefix = "/api/papi-client";

struct Settings {
  fs::path data;
  fs::path mappings;
  std::string cookie;
  std::string player;
  fs::path ca_file;
  fs::path port_file;
};

Settings parse_arguments(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
    values[name] = argv[i + 1];
  }
  const auto take = [&values](const std::string& name) {
    const auto found = values.find(name);
    if (found == values.end() || found->second.empty()) {
      throw std::invalid_argument(name + " is missing");
    }
    std::string value = found->second;
    values.erase(found);
    return value;
  };
  Settings settings{take("--data"),   take("--mappings"), take("--cookie"),
                    take("--player"), take("--ca-file"),  take("--port-file")};
  if (!values.empty()) throw std::invalid_argument("unknown option " + values.begin()->first);
  return settings;
}

// The platform and encoded gamertag of the first identity of userInfo.json,
// which the account paths carry.
std::pair<std::string, std::string> account_of(const fs::path& user_info_file) {
  const boost::json::value user_info =
      velmora::parse_json(velmora::testing::read_file(user_info_file));
  const boost::json::object& identity = user_info.at("identities").as_array().at(0).as_object();
  return {std::string(identity.at("provider").as_string()),
          velmora::internal::encode_gamertag(identity.at("username").as_string())};
}

// Request target -> sample file, for every path the tool requests.
std::vector<std::pair<std::string, fs::path>> routes_for(const Settings& settings) {
  using velmora::Common;
  using velmora::USER;
  using velmora::internal::fill_path;
  const std::string player = velmora::internal::encode_gamertag(settings.player);
  const std::string cookie = velmora::internal::encode_cookie_segment(settings.cookie);
  const auto [platform, gamertag] = account_of(settings.data / "userInfo.json");
  const auto api = [](std::string path) { return std::string(kApiPrefix) + path; };
  const auto data = [&settings](const char* name) { return settings.data / name; };

  std::vector<std::pair<std::string, fs::path>> routes = {
      // The login and Me.loggedInIdentities() ask the same path.
      {api(fill_path(USER::loggedInIdentitiesUrl, {cookie})), data("identities.json")},
      {api(fill_path(Common::fullDataUrl, {"mw", "uno", "gamer", player, "mp"})),
       data("stats.json")},
      {api(fill_path(Common::combatHistoryUrl,
                     {"mw", "uno", "gamer", player, "mp", std::int64_t{0}, std::int64_t{0}})),
       data("match_history.json")},
      {api(fill_path(Common::seasonLootUrl, {"mw", "uno", "gamer", player})),
       data("season_loot.json")},
      {api(fill_path(Common::fullDataUrl, {"mw", "uno", "gamer", player, "wz"})),
       data("wz_stats.json")},
      {api(fill_path(Common::mapListUrl, {"mw", "acti"})), data("map_list.json")},
      {api(fill_path(USER::friendFeedUrl, {platform, gamertag})), data("friend_feed.json")},
      {api(fill_path(USER::eventFeedUrl, {cookie})), data("event_feed.json")},
      {api(fill_path(USER::codPointsUrl, {platform, gamertag})), data("cod_points.json")},
      {api(fill_path(USER::connectedAccountsUrl, {platform, gamertag})),
       data("connected_accounts.json")},
      {api(fill_path(USER::settingsUrl, {platform, gamertag})), data("settings.json")},
  };
  for (const char* document : {"weapon-ids.json", "game-modes.json", "perks.json"}) {
    routes.emplace_back(std::string("/mappings/") + document, settings.mappings / document);
  }
  return routes;
}

constexpr std::size_t kOlderMatches = 300;
constexpr std::size_t kPageSize = 20;
constexpr std::int64_t kOlderSpanSeconds = 8 * 7 * 24 * 3600;

std::int64_t seconds_of(const boost::json::value& match, const char* key) {
  return match.at(key).to_number<std::int64_t>();
}

// The made-up older matches, newest first: the sample's matches in turn, each
// with a new id and times that step back evenly (with a few minutes' jitter)
// from just before the sample's oldest start.
boost::json::array older_matches(const boost::json::array& sample) {
  std::int64_t oldest_start = seconds_of(sample.at(0), "utcStartSeconds");
  for (const boost::json::value& match : sample) {
    oldest_start = std::min(oldest_start, seconds_of(match, "utcStartSeconds"));
  }
  constexpr std::int64_t kStep = kOlderSpanSeconds / static_cast<std::int64_t>(kOlderMatches);
  boost::json::array matches;
  for (std::size_t i = 0; i < kOlderMatches; ++i) {
    boost::json::object match = sample.at(i % sample.size()).as_object();
    const std::int64_t duration =
        seconds_of(match, "utcEndSeconds") - seconds_of(match, "utcStartSeconds");
    const auto n = static_cast<std::int64_t>(i);
    const std::int64_t end = oldest_start - 60 - n * kStep - (n * 7919) % 900;
    match["utcStartSeconds"] = end - duration;
    match["utcEndSeconds"] = end;
    match["matchID"] = std::to_string(9'100'000'000'000'000'000ULL + i * 1'000'003ULL);
    matches.push_back(std::move(match));
  }
  return matches;
}

// A success answer with the (at most kPageSize) newest older matches that
// ended before end_ms.
std::string older_page(const boost::json::array& older, std::int64_t end_ms) {
  boost::json::array page;
  for (const boost::json::value& match : older) {
    if (page.size() == kPageSize) break;
    if (seconds_of(match, "utcEndSeconds") * 1000 < end_ms) page.push_back(match);
  }
  return boost::json::serialize(boost::json::object{
      {"status", "success"},
      {"data", {{"summary", boost::json::object{}}, {"matches", std::move(page)}}}});
}

// The dated match history of the mode `type` ("mp", "wz") for every end time
// in `end_times` (milliseconds): the newest kPageSize of `older` that ended
// before it.
void serve_dated_pages(FakeServer& server, const Settings& settings, std::string_view type,
                       std::shared_ptr<const boost::json::array> older,
                       const std::vector<std::int64_t>& end_times, std::string_view what,
                       std::set<std::string>& known_targets) {
  const std::string player = velmora::internal::encode_gamertag(settings.player);
  for (const std::int64_t end_ms : end_times) {
    const std::string target =
        std::string(kApiPrefix) +
        velmora::internal::fill_path(velmora::Common::combatHistoryUrl,
                                     {"mw", "uno", "gamer", player, type, std::int64_t{0}, end_ms});
    known_targets.insert(target);
    server.on(target, [target, older, end_ms, what = std::string(what)](const RecordedRequest&) {
      std::cout << "GET " + target + " -> 200 " + what + "\n" << std::flush;
      return FakeResponse::json(older_page(*older, end_ms));
    });
  }
}

std::vector<std::int64_t> end_times_ms(const boost::json::array& matches) {
  std::vector<std::int64_t> end_times;
  for (const boost::json::value& match : matches) {
    end_times.push_back(seconds_of(match, "utcEndSeconds") * 1000);
  }
  return end_times;
}

// The dated match history for every end time a backfill can ask with: the end
// of the sample's oldest match and of each older match.
void serve_older_matches(FakeServer& server, const Settings& settings,
                         const boost::json::array& sample_matches,
                         std::set<std::string>& known_targets) {
  auto older = std::make_shared<const boost::json::array>(older_matches(sample_matches));
  std::vector<std::int64_t> end_times = end_times_ms(sample_matches);
  for (const std::int64_t end_ms : end_times_ms(*older)) end_times.push_back(end_ms);
  serve_dated_pages(server, settings, "mp", older, end_times, "older matches", known_targets);
}

constexpr std::size_t kWarzoneMatches = 120;
constexpr std::size_t kRecentWarzoneMatches = 20;

// The made-up Warzone history: the newest matches answer the undated match
// history of the mode "wz", and every match lies in the dated pages (for a
// backfill of the Warzone history). Its newest match ends an hour before the
// sample's oldest one begins: the player played Warzone the days before.
void serve_warzone_history(FakeServer& server, const Settings& settings,
                           const boost::json::array& sample_matches,
                           std::set<std::string>& known_targets) {
  std::int64_t oldest_start = seconds_of(sample_matches.at(0), "utcStartSeconds");
  for (const boost::json::value& match : sample_matches) {
    oldest_start = std::min(oldest_start, seconds_of(match, "utcStartSeconds"));
  }
  const std::string username = settings.player.substr(0, settings.player.find('#'));
  auto all = std::make_shared<const boost::json::array>(
      velmora::testing::made_up_warzone_matches(kWarzoneMatches, oldest_start - 3600, username, 7));
  boost::json::array recent(all->begin(),
                            all->begin() + static_cast<std::ptrdiff_t>(kRecentWarzoneMatches));
  const std::string target =
      std::string(kApiPrefix) +
      velmora::internal::fill_path(
          velmora::Common::combatHistoryUrl,
          {"mw", "uno", "gamer", velmora::internal::encode_gamertag(settings.player), "wz",
           std::int64_t{0}, std::int64_t{0}});
  known_targets.insert(target);
  server.on(target, [target, response = FakeResponse::json(boost::json::serialize(
                                 velmora::testing::warzone_history_record(std::move(recent))))](
                        const RecordedRequest&) {
    std::cout << "GET " + target + " -> 200 made-up Warzone matches\n" << std::flush;
    return response;
  });
  serve_dated_pages(server, settings, "wz", all, end_times_ms(*all), "older Warzone matches",
                    known_targets);
}

// Written under a temporary name and renamed, so that a reader never sees half a file.
void write_atomically(const fs::path& path, const std::string& content) {
  const fs::path temporary = path.string() + ".partial";
  velmora::testing::write_file(temporary, content);
  fs::rename(temporary, path);
}

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

int serve(const Settings& settings) {
  // Blocked before the server's thread starts, so that it inherits the mask and
  // the signals reach sigwait below.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Ends with the script that started it, even when that one is killed outright.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return 0;

  FakeServer server;
  std::set<std::string> known_targets;
  for (const auto& [target, file] : routes_for(settings)) {
    known_targets.insert(target);
    std::string body = velmora::testing::read_file(file);
    velmora::parse_json(body);  // a broken sample file fails here, not in the tool
    server.on(target, [target = target, name = file.filename().string(),
                       response = FakeResponse::json(std::move(body))](const RecordedRequest&) {
      std::cout << "GET " + target + " -> 200 " + name + "\n" << std::flush;
      return response;
    });
  }
  const boost::json::value sample =
      velmora::parse_json(velmora::testing::read_file(settings.data / "match_history.json"));
  const boost::json::array& sample_matches = sample.at("data").at("matches").as_array();
  serve_older_matches(server, settings, sample_matches, known_targets);
  serve_warzone_history(server, settings, sample_matches, known_targets);
  write_atomically(settings.ca_file, velmora::testing::trusted_authority().certificate_pem());
  write_atomically(settings.port_file, std::to_string(server.port()) + "\n");
  std::cout << "Demo API listening on " << server.origin() << std::endl;

  int received = 0;
  sigwait(&signals, &received);

  // The server answers unknown paths with 404 on its own; they are listed here.
  const std::vector<RecordedRequest> requests = server.requests();
  std::size_t unknown = 0;
  for (const RecordedRequest& request : requests) {
    if (known_targets.contains(request.target)) continue;
    std::cout << request.method << " " << request.target << " -> 404 (no such path)\n";
    ++unknown;
  }
  std::cout << "Stopped after " << requests.size() << " requests, " << unknown
            << " of them to unknown paths." << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  try {
    settings = parse_arguments(argc, argv);
  } catch (const std::invalid_argument& error) {
    std::cerr << kUsage << "velmora-demo-server: error: " << error.what() << '\n';
    return 2;
  }
  try {
    return serve(settings);
  } catch (const std::exception& error) {
    std::cerr << "velmora-demo-server: error: " << error.what() << '\n';
    return 1;
  }
}
