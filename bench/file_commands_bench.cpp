// The file commands on files of the sizes players have: a statistics file of
// about 2 MB, match histories of 20 matches (what the API answers) and of 2,000
// matches, and a 2 MB feed. Each command runs in process on a scratch data
// directory whose input is put back before every iteration.
//
//   file_commands_bench [benchmark flags]
//   file_commands_bench --write-fixtures DIR
// The second form only writes the inputs, as DIR/<case>/stats/<file>, so the
// binary itself can be timed on them, e.g.
//   cd DIR/stats-2mb && /usr/bin/time -v velmora-stats --clean_stats_data
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/dice.hpp"
#include "tool/clean/beautify.hpp"
#include "tool/clean/feed_cleaning.hpp"
#include "tool/clean/match_split.hpp"
#include "tool/store/files.hpp"
#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Decimal bytes, used both for the statistics file and for the feed.
constexpr std::size_t kTwoMegabytes = 2 * 1000 * 1000;

// The inputs' numbers, from seeded dice so every run sees the same file.
class Numbers {
 public:
  /** A whole number below `limit`: the top 31 of the next bits, modulo `limit`. */
  std::int64_t next(std::int64_t limit) {
    return static_cast<std::int64_t>((dice_.bits() >> 33) % static_cast<std::uint64_t>(limit));
  }
  // Works in hundredths: next(500) for a limit of 5 can give 0 to 499, which becomes 0.00 to 4.99.
  double real(std::int64_t limit) { return static_cast<double>(next(limit * 100)) / 100; }

 private:
  // The state starts at 42 (seed 0, offset 42).
  velmora::testing::Dice dice_ = velmora::testing::Dice::congruential(0, 42);
};

// These keys are used twice per player, for the lifetime and the weekly mode table.
const std::vector<const char*> kModes = {"war",
                                         "sd",
                                         "dom",
                                         "tdef",
                                         "dm",
                                         "koth",
                                         "hq",
                                         "arena",
                                         "arm",
                                         "conf",
                                         "cyber",
                                         "hc_war",
                                         "hc_dom",
                                         "war_hc",
                                         "gun",
                                         "infect",
                                         "br",
                                         "br_87",
                                         "br_brsolo",
                                         "br_brtrios",
                                         "br_dmz",
                                         "br_dmz_38",
                                         "br_dmz_plunquad",
                                         "br_brquads",
                                         "br_rebirth_rbrthtrios"};
const std::vector<const char*> kMaps = {"mp_donetsk", "mp_don",     "mp_shipment", "mp_rust",
                                        "mp_crash",   "mp_hideout", "mp_m_speed",  "mp_escape"};
// Pairs a category, which becomes a member of itemData, with the weapons listed in the table under
// it.
const std::vector<std::pair<const char*, std::vector<const char*>>> kWeapons = {
    {"weapon_assault_rifle", {"iw8_ar_akilo47", "iw8_ar_kilo433", "iw8_ar_mike4", "iw8_ar_falima"}},
    {"weapon_smg", {"iw8_sm_mpapa7", "iw8_sm_mpapa5", "iw8_sm_uzulu", "iw8_sm_papa90"}},
    {"weapon_marksman", {"iw8_sn_kilo98", "iw8_sn_sksierra", "iw8_sn_mike14", "iw8_sn_crossbow"}},
    {"weapon_melee", {"iw8_knife", "iw8_me_kalistick", "iw8_me_akimboblunt", "iw8_me_riotshield"}},
    {"weapon_sniper", {"iw8_sn_hdromeo", "iw8_sn_alpha50", "iw8_sn_delta"}},
};
const std::vector<const char*> kStreaks = {"uav",        "airdrop",        "cruise_predator",
                                           "pac_sentry", "chopper_gunner", "white_phosphorus",
                                           "juggernaut"};

// Takes one draw per name and a last one for the ratio. Since the generator is shared, an added
// name shifts the values that follow in the file.
json::object properties(Numbers& numbers, std::initializer_list<const char*> counts,
                        std::initializer_list<const char*> durations = {}) {
  json::object out;
  for (const char* name : counts) out[name] = numbers.next(100000);
  for (const char* name : durations) out[name] = numbers.next(5000000);
  out["kdRatio"] = numbers.real(5);
  return out;
}

json::object table(Numbers& numbers, const std::vector<const char*>& keys,
                   std::initializer_list<const char*> counts,
                   std::initializer_list<const char*> durations = {}) {
  json::object out;
  for (const char* key : keys) {
    // The extra "properties" level gives every entry of a table the same shape, whether it stands
    // for a mode, a map, a weapon or a streak.
    out[key] = json::object{{"properties", properties(numbers, counts, durations)}};
  }
  return out;
}

json::object accolades(Numbers& numbers) {
  json::object out;
  // Gives accolade0 to accolade59. The function is called twice per player, and the second call
  // continues the sequence, so the two objects hold different draws.
  for (int i = 0; i < 60; ++i) out["accolade" + std::to_string(i)] = numbers.next(1000);
  return out;
}

// One player's statistics as the statistics answer has them.
json::object player_statistics(Numbers& numbers) {
  // Filled before lifetime is built, so the weapon draws come first in each player's share of the
  // sequence.
  json::object item_data;
  for (const auto& [category, weapons] : kWeapons) {
    item_data[category] =
        table(numbers, weapons, {"hits", "kills", "deaths", "shots", "headshots"});
  }
  // A braced list evaluates its elements from left to right, which keeps the draws in written
  // order and the file the same under any conforming compiler.
  json::object lifetime{
      {"all",
       {{"properties", properties(numbers, {"kills", "deaths", "wins", "losses", "score"},
                                  {"timePlayedTotal", "timeProne", "avgLifeTime"})}}},
      {"mode", table(numbers, kModes, {"kills", "deaths", "score"}, {"timePlayed"})},
      {"map", table(numbers, kMaps, {"kills", "wins"}, {"timePlayed"})},
      {"itemData", item_data},
      {"scorestreakData",
       {{"lethalScorestreakData", table(numbers, kStreaks, {"awardedCount", "extraStat1"})},
        {"supportScorestreakData", table(numbers, kStreaks, {"awardedCount", "extraStat1"})}}},
      {"accoladeData", {{"properties", accolades(numbers)}}},
      {"Accolades", {{"properties", accolades(numbers)}}},
  };
  json::object weekly{
      {"mode", table(numbers, kModes, {"kills", "deaths"}, {"timePlayed", "objTime"})},
      {"matches", json::array{json::object{{"utcStartSeconds", 1614574800 + numbers.next(1 << 20)},
                                           {"duration", numbers.next(3600000)},
                                           {"map", "mp_donetsk"},
                                           {"mode", "br_brquads"}}}},
  };
  return json::object{{"title", "mw"},        {"platform", "uno"},    {"type", "mp"},
                      {"level", 155},         {"lifetime", lifetime}, {"weekly", weekly},
                      {"engagement", nullptr}};
}

// A statistics file of about `bytes`: one answer whose data holds several
// players' statistics.
std::string statistics_file(std::size_t bytes) {
  Numbers numbers;
  json::object players;
  std::size_t size = 0;
  // Adds whole players until their summed size reaches the target, so any target above zero gives
  // at least one player. Each is measured alone, without the deeper indentation and the outer
  // members, so the finished file is larger than the sum.
  for (std::size_t i = 0; size < bytes; ++i) {
    json::object player = player_statistics(numbers);
    size += velmora::tool::format_json(player).size();
    // Moved only after it was measured; the object must not be read after this point.
    players["player" + std::to_string(i)] = std::move(player);
  }
  return velmora::tool::format_json(
      json::object{{"status", "success"}, {"data", {{"players", std::move(players)}}}});
}

// A history of `count` matches in the tool's file format: the demo's 20
// matches repeated with new ids and times.
std::string history_file(std::size_t count) {
  // The path comes from a macro that the build has to define, and the demo file must exist there
  // when the case runs.
  const fs::path sample = fs::path(VELMORA_SOURCE_DIR) / "data/demo/match_history.json";
  const json::value demo = velmora::tool::read_json_file(sample);
  // A reference into demo, so demo has to stay unchanged while the loop copies matches from it.
  const json::array& originals = demo.at("data").at("matches").as_array();
  json::array matches;
  for (std::size_t i = 0; i < count; ++i) {
    // Makes a copy, so the edits below leave the original alone. With 20 originals, match 20
    // starts again from original 0.
    json::value match = originals[i % originals.size()];
    json::object& fields = match.as_object();
    // The ids count up from 1000000000000, so repeated copies of one original still differ in
    // their id.
    fields["matchID"] = std::to_string(1000000000000 + i);
    // Each match starts 1800 seconds before the one ahead of it, so the list runs from newest to
    // oldest; match 1999 starts 3,598,200 seconds before the first. The cast keeps the arithmetic
    // signed.
    fields["utcStartSeconds"] = 1605648392 - static_cast<std::int64_t>(i) * 1800;
    // The end uses the same step as the start, so every match lasts 818 seconds.
    fields["utcEndSeconds"] = 1605649210 - static_cast<std::int64_t>(i) * 1800;
    matches.push_back(std::move(match));
  }
  // Starts from the whole demo document, so the members around the match list stay as they are and
  // only the list is replaced.
  json::value history = demo;
  history.at("data").as_object()["matches"] = std::move(matches);
  return velmora::tool::format_json(history);
}

// One feed event as the fetch driver saves it, numbered so that no two are alike.
std::string feed_event(std::size_t n, std::string_view eol) {
  // Event 85, for example, gets Player85#1234567, 5 kills (85 % 40) and matchId 85804367298.
  const std::string id = std::to_string(n);
  const std::string kills = std::to_string(n % 40);
  std::string event;
  const auto line = [&](std::string_view text) {
    event += text;
    event += eol;
  };
  line("        {");
  line("            \"type\": \"match\",");
  line("            \"date\": 15778" + id + ",");
  line("            \"username\": \"Player" + id + "#1234567\",");
  line("            \"category\": \"mp\",");
  // The text carries escaped HTML, with the name and the kill count set between spans, so each
  // event brings fresh content in the same markup.
  line("            \"rendered\": \"&lt;span class=&quot;username&quot;&gt;Player" + id +
       "&lt;/span&gt; got &lt;span class=&quot;kills-value&quot;&gt;" + kills +
       "&lt;/span&gt; kills and &lt;span class=&quot;headshots-value&quot;&gt;3&lt;/span&gt; "
       "headshots with a &lt;span class=&quot;kdr-value&quot;&gt;1.50&lt;/span&gt; K/D in "
       "&lt;span class=&quot;game-mode&quot;&gt;Team Deathmatch&lt;/span&gt;\",");
  line("            \"classes\": \"mp-stat-items kills-value headshots-value\",");
  line("            \"hasReplay\": false,");
  line("            \"matchId\": \"" + id + "804367298\"");
  // Every event ends with a comma, so something must follow the last one; feed_file supplies it.
  event += "        },";
  event += eol;
  return event;
}

// The size is checked before each event is added, so the feed passes the target by less than one
// event plus the closing lines.
std::string feed_file(std::size_t bytes) {
  std::string feed = "{\n    \"events\": [\n";
  for (std::size_t n = 0; feed.size() < bytes; ++n) feed += feed_event(n, "\n");
  // The empty object takes the place after the last event's comma, which keeps the array valid
  // JSON.
  feed.append("        {}\n    ]\n}");
  return feed;
}

// A scratch directory holding stats/, removed at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // stats() builds its result from path_, so path_ has to be set first.
    fs::create_directory(stats());
  }
  ~ScratchDirectory() {
    // Errors during removal are dropped, because a throwing destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path stats() const { return path_ / "stats"; }

 private:
  fs::path path_;
};

// One command with its input. run_case times it and write_fixtures stores its input, so a new
// entry in cases() appears in both forms.
struct Case {
  // Serves as the benchmark's name and as the directory name of the fixture, so it must be unique
  // and usable in a path.
  const char* name;
  const char* file;
  // A function, not a finished text, so the input is generated only when the case runs or its
  // fixture is written.
  std::function<std::string()> input;
  // Gets the stats directory itself, not its parent, and a stream for its messages.
  std::function<void(const fs::path& stats_dir, std::ostream& out)> command;
};

// The static vector is built once and lives until the program ends. main relies on that, since the
// registered benchmarks keep references to its elements.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"stats-2mb", "stats.json", [] { return statistics_file(kTwoMegabytes); },
       [](const fs::path& dir, std::ostream& out) { velmora::tool::beautify_data(dir, out); }},
      {"match-data-20", "match_info.json", [] { return history_file(20); },
       [](const fs::path& dir, std::ostream& out) {
         velmora::tool::beautify_match_data(dir, out);
       }},
      {"split-20", "match_info.json", [] { return history_file(20); },
       [](const fs::path& dir, std::ostream& out) {
         velmora::tool::split_matches_into_files(dir, out);
       }},
      {"split-2000", "match_info.json", [] { return history_file(2000); },
       [](const fs::path& dir, std::ostream& out) {
         velmora::tool::split_matches_into_files(dir, out);
       }},
      {"feed-2mb", "friendFeed.json", [] { return feed_file(kTwoMegabytes); },
       [](const fs::path& dir, std::ostream& out) {
         velmora::tool::clean_json_files({"friendFeed.json"}, dir, out);
       }},
  };
  return all;
}

void run_case(benchmark::State& state, const Case& c) {
  // Generated once per call and outside the loop, so its cost does not enter the timing.
  const std::string input = c.input();
  const ScratchDirectory scratch;
  std::ostringstream out;
  for (auto _ : state) {
    state.PauseTiming();
    // Restores only the input file. Other files that a command leaves in the directory stay there
    // for the next iteration.
    velmora::tool::write_file_atomically(scratch.stats() / c.file, input);
    // Empties the collected messages, so the stream does not grow from one iteration to the next.
    out.str("");
    state.ResumeTiming();
    c.command(scratch.stats(), out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
  // Reports the real input size next to the timings, as the generators only approach the size they
  // are asked for.
  state.counters["input_bytes"] = static_cast<double>(input.size());
}

void write_fixtures(const fs::path& root) {
  for (const Case& c : cases()) {
    const fs::path stats = root / c.name / "stats";
    // Accepts directories that already exist, so the fixtures can be written again over an earlier
    // set.
    fs::create_directories(stats);
    velmora::tool::write_file_atomically(stats / c.file, c.input());
    std::cout << (stats / c.file).string() << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before anything is registered, so this form runs no benchmark.
  if (argc == 3 && std::strcmp(argv[1], "--write-fixtures") == 0) {
    write_fixtures(argv[2]);
    return 0;
  }
  for (const Case& c : cases()) {
    // The lambda keeps a reference to the element, not to the loop variable, so it stays valid
    // after the loop. CPU time is taken for the whole process, so work on other threads is counted
    // too, while rates and iteration counts follow wall time.
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { run_case(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  }
  // The benchmarks are registered in code, which has to be done before RunSpecifiedBenchmarks
  // picks those that match the flags.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
