// velmora-demo-server: a local stand-in for the web API and the mapping host
// that answers with the sample data of data/demo/, so that velmora-stats can be
// tried end to end without an account and without a network.
//
// It is the tests' FakeServer (HTTPS on 127.0.0.1, certificate from a test
// authority made at start) with one route per path that the tool requests.
// Behind the sample's 20 matches lies eight weeks of made-up play, and a
// friend (--friend) who shares some of it (tests/demo/demo_play.hpp): the
// dated match history answers 20 per page for the ends the tool asks with.
// With --later-file the demo starts "a week ago": until that file exists the
// histories end a week before the sample's newest match, so a fetch after it
// is made finds a gap to fill. The player also played Warzone: the Warzone
// statistics come from data/demo/, the Warzone match history is made up (120
// matches over the days before the sample, the newest 20 in the undated
// history, all of them in the dated pages). Every match of these histories
// has a lobby (the whole-match answer): the demo's players in it with their own
// figures, made-up players around them (tests/demo/demo_lobbies.hpp).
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
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/demo/demo_lobbies.hpp"
#include "tests/demo/demo_play.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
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
using velmora::testing::kApiPrefix;
using velmora::testing::RecordedRequest;

constexpr const char* kUsage =
    "usage: velmora-demo-server --data DIR --mappings DIR --cookie COOKIE --player NAME\n"
    "                           --friend NAME --ca-file FILE --port-file FILE\n"
    "                           [--later-file FILE]\n";

struct Settings {
  fs::path data;
  fs::path mappings;
  std::string cookie;
  std::string player;
  std::string friend_name;
  fs::path ca_file;
  fs::path port_file;
  // Empty: the demo is today from the start.
  fs::path later_file;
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
  Settings settings;
  settings.data = take("--data");
  settings.mappings = take("--mappings");
  settings.cookie = take("--cookie");
  settings.player = take("--player");
  settings.friend_name = take("--friend");
  settings.ca_file = take("--ca-file");
  settings.port_file = take("--port-file");
  if (values.contains("--later-file")) settings.later_file = take("--later-file");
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

// "A week ago" or today. Until the later file exists (when there is one), the
// histories end at DemoPlay::last_week_ms; from then on they run to today.
class DemoCalendar {
 public:
  DemoCalendar(fs::path later_file, std::int64_t last_week_ms)
      : later_file_(std::move(later_file)), last_week_ms_(last_week_ms) {}

  bool today() const {
    std::error_code ignored;
    return later_file_.empty() || fs::exists(later_file_, ignored);
  }

  /** Matches that ended from this moment on (epoch ms) are not played yet. */
  std::int64_t played_before_ms() const {
    return today() ? std::numeric_limits<std::int64_t>::max() : last_week_ms_;
  }

 private:
  fs::path later_file_;
  std::int64_t last_week_ms_;
};

std::string history_answer(boost::json::array matches) {
  return boost::json::serialize(boost::json::object{
      {"status", "success"},
      {"data", {{"summary", boost::json::object{}}, {"matches", std::move(matches)}}}});
}

// One player's match history: the latest page, and the dated pages for every
// pair of bounds the tool asks with. Walking older it asks from 0 to the end of
// its oldest archived match; filling the gap since a week ago, from the end of
// the newest match played by then to the end of the oldest match of the page
// before. `latest_today`, when not null, is today's latest page as it is served.
void serve_history(FakeServer& server, const std::string& player,
                   std::shared_ptr<const boost::json::array> matches,
                   std::shared_ptr<const DemoCalendar> calendar,
                   std::shared_ptr<const std::string> latest_today, std::int64_t last_week_ms,
                   std::set<std::string>& known_targets) {
  std::set<std::int64_t> starts{0};
  std::set<std::int64_t> ends{0};
  for (const boost::json::value& match : *matches) {
    const std::int64_t end_ms = match.at("utcEndSeconds").to_number<std::int64_t>() * 1000;
    ends.insert(end_ms);
    if (end_ms < last_week_ms && starts.size() == 1) starts.insert(end_ms);
  }
  const std::string encoded = velmora::internal::encode_gamertag(player);
  for (const std::int64_t start_ms : starts) {
    for (const std::int64_t end_ms : ends) {
      if (start_ms != 0 && end_ms != 0 && end_ms <= start_ms) continue;
      const std::string target =
          std::string(kApiPrefix) +
          velmora::internal::fill_path(velmora::Common::combatHistoryUrl,
                                       {"mw", "uno", "gamer", encoded, "mp", start_ms, end_ms});
      known_targets.insert(target);
      const bool latest = start_ms == 0 && end_ms == 0;
      server.on(target, [=](const RecordedRequest&) {
        if (latest && latest_today && calendar->today()) {
          std::cout << "GET " + target + " -> 200 match_history.json\n" << std::flush;
          return FakeResponse::json(*latest_today);
        }
        boost::json::array page =
            velmora::demo::history_page(*matches, start_ms, end_ms, calendar->played_before_ms());
        std::cout << "GET " + target + " -> 200 " + std::to_string(page.size()) + " matches of " +
                         player + (calendar->today() ? "" : " (a week ago)") + "\n"
                  << std::flush;
        return FakeResponse::json(history_answer(std::move(page)));
      });
    }
  }
}

// Every history the demo serves, made once at the start.
struct DemoHistories {
  // The sample's match history as served: today's latest page of the player.
  std::string sample_text;
  velmora::demo::DemoPlay play;
  // The player's made-up Warzone matches, newest first.
  boost::json::array warzone;
};

DemoHistories demo_histories(const Settings& settings) {
  DemoHistories histories;
  histories.sample_text = velmora::testing::read_file(settings.data / "match_history.json");
  const boost::json::value sample = velmora::parse_json(histories.sample_text);
  const boost::json::array& matches = sample.at("data").at("matches").as_array();
  histories.play = velmora::demo::made_up_play(matches, settings.friend_name);
  histories.warzone =
      velmora::demo::warzone_matches(matches, settings.player.substr(0, settings.player.find('#')));
  return histories;
}

// The histories of the demo player (the sample's matches and the made-up ones
// before them) and of the friend.
void serve_histories(FakeServer& server, const Settings& settings, const DemoHistories& histories,
                     std::set<std::string>& known_targets) {
  const velmora::demo::DemoPlay& play = histories.play;
  const auto calendar =
      std::make_shared<const DemoCalendar>(settings.later_file, play.last_week_ms);
  serve_history(server, settings.player,
                std::make_shared<const boost::json::array>(play.player_matches), calendar,
                std::make_shared<const std::string>(histories.sample_text), play.last_week_ms,
                known_targets);
  serve_history(server, settings.friend_name,
                std::make_shared<const boost::json::array>(play.friend_matches), calendar, nullptr,
                play.last_week_ms, known_targets);
}

// The friend's statistics, made from the sample's.
void serve_friend_statistics(FakeServer& server, const Settings& settings,
                             std::set<std::string>& known_targets) {
  const std::string target =
      std::string(kApiPrefix) +
      velmora::internal::fill_path(
          velmora::Common::fullDataUrl,
          {"mw", "uno", "gamer", velmora::internal::encode_gamertag(settings.friend_name), "mp"});
  const boost::json::value sample =
      velmora::parse_json(velmora::testing::read_file(settings.data / "stats.json"));
  const FakeResponse response = FakeResponse::json(
      boost::json::serialize(velmora::demo::friend_stats(sample, settings.friend_name)));
  known_targets.insert(target);
  server.on(target, [target, response](const RecordedRequest&) {
    std::cout << "GET " + target + " -> 200 the friend's statistics\n" << std::flush;
    return response;
  });
}

// Every made-up Warzone match has been played: none waits for "today".
constexpr std::int64_t kAnyTime = std::numeric_limits<std::int64_t>::max();
// The made-up Warzone history: the newest matches answer the undated match
// history of the mode "wz", and every match lies in the dated pages (for a
// backfill of the Warzone history). Its newest match ends an hour before the
// sample's oldest one begins: the player played Warzone the days before.
void serve_warzone_history(FakeServer& server, const Settings& settings,
                           const DemoHistories& histories, std::set<std::string>& known_targets) {
  const auto all = std::make_shared<const boost::json::array>(histories.warzone);
  const std::string encoded = velmora::internal::encode_gamertag(settings.player);
  const auto target_of = [&encoded](std::int64_t end_ms) {
    return std::string(kApiPrefix) + velmora::internal::fill_path(velmora::Common::combatHistoryUrl,
                                                                  {"mw", "uno", "gamer", encoded,
                                                                   "wz", std::int64_t{0}, end_ms});
  };
  boost::json::array recent = velmora::demo::history_page(*all, 0, 0, kAnyTime);
  const std::string latest = target_of(0);
  known_targets.insert(latest);
  server.on(latest, [latest, response = FakeResponse::json(boost::json::serialize(
                                 velmora::testing::warzone_history_record(std::move(recent))))](
                        const RecordedRequest&) {
    std::cout << "GET " + latest + " -> 200 made-up Warzone matches\n" << std::flush;
    return response;
  });
  for (const boost::json::value& match : *all) {
    const std::int64_t end_ms = match.at("utcEndSeconds").to_number<std::int64_t>() * 1000;
    const std::string target = target_of(end_ms);
    known_targets.insert(target);
    server.on(target, [target, all, end_ms](const RecordedRequest&) {
      std::cout << "GET " + target + " -> 200 older Warzone matches\n" << std::flush;
      return FakeResponse::json(boost::json::serialize(velmora::testing::warzone_history_record(
          velmora::demo::history_page(*all, 0, end_ms, kAnyTime))));
    });
  }
}

// The lobby (whole-match answer) of every match of the histories: the known
// players' entries and made-up players around them (tests/demo/demo_lobbies.hpp),
// made when asked for. The tool asks with the platform's own value, "acti" for
// the Activision account the demo's commands use, and the match's mode type.
void serve_lobbies(FakeServer& server, const DemoHistories& histories,
                   std::set<std::string>& known_targets) {
  for (auto& [id, known] : velmora::demo::matches_by_id(
           {&histories.play.player_matches, &histories.play.friend_matches, &histories.warzone})) {
    const bool warzone =
        known.front().if_contains("gameType") != nullptr && known.front().at("gameType") == "wz";
    const std::string target =
        std::string(kApiPrefix) +
        velmora::internal::fill_path(velmora::Common::matchInfoUrl,
                                     {"mw", "acti", warzone ? "wz" : "mp", std::stoull(id)});
    known_targets.insert(target);
    server.on(target, [target, known = std::make_shared<const velmora::demo::KnownPlayers>(
                                   std::move(known))](const RecordedRequest&) {
      const boost::json::value lobby = velmora::demo::made_up_lobby(*known);
      std::cout << "GET " + target + " -> 200 lobby of " +
                       std::to_string(lobby.at("data").at("allPlayers").as_array().size()) +
                       " players\n"
                << std::flush;
      return FakeResponse::json(boost::json::serialize(lobby));
    });
  }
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
  const DemoHistories histories = demo_histories(settings);
  serve_histories(server, settings, histories, known_targets);
  serve_friend_statistics(server, settings, known_targets);
  serve_warzone_history(server, settings, histories, known_targets);
  serve_lobbies(server, histories, known_targets);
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
