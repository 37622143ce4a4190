// Throughput of --split_matches on a generated match history of 20,000 matches
// (about 200 MB in the file format), once still to be rendered and once
// already rendered. Runs in a scratch directory under VELMORA_BENCH_DIR, or
// else the system's temporary directory: the figures include the file system's
// cost of creating, syncing and renaming 20,000 files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "tool/files.hpp"
#include "tool/json_format.hpp"
#include "tool/match_split.hpp"
#include "tool/names.hpp"
#include "tool/time_rendering.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora::tool;

// Builds a repeatable match document out of plain counters and times splitting_it into files in
// four variants: raw or rendered text, with the earlier output removed or kept. The text is
// generated once and shared by the variants, while run_split gives each run its own scratch
// directory and rewrites the input before every iteration. The split takes no arguments and finds
// its input through the working directory, so the directory must be switched first. Both that
// directory and the buffer of std::cout belong to the whole process, so two runs must not overlap.
constexpr int kMatches = 20000;

// The seed changes nothing but the variant, which cycles through "0" to "6": seed 9 gives "2".
boost::json::object loadout(int seed) {
  boost::json::object weapon;
  weapon["name"] = "iw8_ar_mike4";
  weapon["label"] = nullptr;
  weapon["imageLoot"] = nullptr;
  weapon["imageIcon"] = nullptr;
  weapon["variant"] = std::to_string(seed % 7);
  boost::json::array attachments;
  for (int a = 0; a < 3; ++a) {
    attachments.push_back(boost::json::object{{"name", "attachment_" + std::to_string(a)},
                                              {"label", nullptr},
                                              {"image", nullptr},
                                              {"category", "cat_" + std::to_string(a)}});
  }
  weapon["attachments"] = std::move(attachments);
  boost::json::object result;
  // The first slot copies the weapon and the second takes it over; in the other order the primary
  // weapon would be left empty.
  result["primaryWeapon"] = weapon;
  result["secondaryWeapon"] = std::move(weapon);
  boost::json::array perks;
  for (int p = 0; p < 3; ++p) {
    perks.push_back(boost::json::object{
        {"name", "specialty_" + std::to_string(p)}, {"label", nullptr}, {"image", nullptr}});
  }
  result["perks"] = std::move(perks);
  result["lethal"] = boost::json::object{{"name", "equip_frag"}, {"label", nullptr}};
  result["tactical"] = boost::json::object{{"name", "equip_flash"}, {"label", nullptr}};
  return result;
}

// Everything varies with n alone, so each build of the history has the same content.
boost::json::object match(int n) {
  // Starts are 2000 s apart and a match lasts 1800 s, so matches never overlap: match 1 runs from
  // 1614576800 to 1614578600. The sum is computed as int before it is widened, which holds for n
  // up to 266454.
  const std::int64_t start = 1614574800 + n * 2000;
  boost::json::object stats;
  // Mixes whole and fractional values: n = 2 gives 62 for stat0 and 62.75 for stat3.
  for (int s = 0; s < 25; ++s) stats["stat" + std::to_string(s)] = n * 31 + s * 0.25;
  stats["timePlayed"] = 1795 + n % 100;
  stats["percentTimeMoving"] = 80.5;
  stats["avgLifeTime"] = 95.25;
  boost::json::object awards;
  for (int a = 0; a < 20; ++a) awards["award_" + std::to_string(a)] = a % 3;
  boost::json::object player;
  player["team"] = "allies";
  player["rank"] = 155;
  player["awards"] = std::move(awards);
  player["username"] = "Player";
  player["uno"] = "1234567890123456789";
  player["clantag"] = "TAG";
  player["brMissionStats"] = boost::json::object{{"missionsComplete", 0}, {"totalMissionXp", 0}};
  boost::json::array loadouts;
  loadouts.push_back(loadout(n));
  // Copy first, move second, so that both keys hold the same list.
  player["loadouts"] = loadouts;
  player["loadout"] = std::move(loadouts);
  // The matchID base is above the signed 64-bit maximum, hence the unsigned literal; adding n
  // keeps the IDs distinct, and they are stored as text.
  return boost::json::object{{"utcStartSeconds", start},
                             {"utcEndSeconds", start + 1800},
                             {"map", "mp_donetsk"},
                             {"mode", "br_brquads"},
                             {"matchID", std::to_string(10000000000000000000ull + n)},
                             {"duration", 1800000 + n},
                             {"playlistName", nullptr},
                             {"version", 1},
                             {"gameType", "wz"},
                             {"playerCount", 150},
                             {"playerStats", std::move(stats)},
                             {"player", std::move(player)},
                             {"teamCount", 38},
                             {"rankedTeams", nullptr},
                             {"draw", false},
                             {"privateMatch", false}};
}

struct History {
  std::string raw;       // integer times, as downloaded
  std::string rendered;  // after a first --split_matches
};

// The static local is filled on the first call, which happens while run_split's argument is
// evaluated, before its timed loop begins.
const History& history() {
  static const History generated = [] {
    boost::json::array matches;
    for (int n = 0; n < kMatches; ++n) matches.push_back(match(n));
    boost::json::value document = {
        {"status", "success"},
        {"data",
         {{"summary", {{"all", {{"timePlayed", 3600}}}}}, {"matches", std::move(matches)}}}};
    History result;
    // Serialize before the next call, which changes the document in place; afterwards the integer
    // times would be gone.
    result.raw = format_json(document);
    replace_time_and_duration_recursive(document);
    result.rendered = format_json(document);
    return result;
  }();
  return generated;
}

// A scratch working directory holding "stats"; the previous one is restored and
// the scratch removed when the benchmark ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* base = std::getenv("VELMORA_BENCH_DIR");
    const fs::path parent = base != nullptr ? fs::path(base) : fs::temp_directory_path();
    std::string pattern = (parent / "velmora-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in the string's own buffer, so pattern then holds
    // the name of the new directory.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Must be read before the switch, or the destructor would return to the scratch directory.
    previous_ = fs::current_path();
    fs::current_path(path_);
    fs::create_directory(DIR_NAME);
  }
  ~ScratchDirectory() {
    // Leave before deleting. If VELMORA_BENCH_DIR is relative, path_ also resolves only from the
    // previous directory.
    fs::current_path(previous_);
    fs::remove_all(path_);
  }

 private:
  fs::path path_;
  fs::path previous_;
};

// Whether each iteration finds the per-match files of the previous one, which
// the split then replaces (the usual case for a user who splits after every
// download), or starts from an empty "stats/matches".
enum class Earlier { kNone, kReplaced };

// The scratch directory starts empty, so with kReplaced the first iteration still creates its
// files; of three iterations, the last two replace them.
void run_split(benchmark::State& state, const std::string& input, Earlier earlier) {
  ScratchDirectory scratch;
  const fs::path match_info = fs::path(DIR_NAME) / "match_info.json";
  // Keep the command's two lines out of the benchmark report.
  std::streambuf* console = std::cout.rdbuf(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    // Preparing the input and clearing old output happen while the timer is paused, so only the
    // split is measured.
    write_file_atomically(match_info, input);
    if (earlier == Earlier::kNone) fs::remove_all(MATCHES_DIR);
    state.ResumeTiming();
    split_matches_into_files();
  }
  // Restoring the buffer also clears the error state that the null buffer had set on std::cout, so
  // later output appears again.
  std::cout.rdbuf(console);
  // Throughput is relative to the text passed in, so raw and rendered runs each count their own
  // size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
  state.counters["input_MB"] = static_cast<double>(input.size()) / 1e6;
}

void BM_SplitRawHistory(benchmark::State& state) {
  run_split(state, history().raw, Earlier::kNone);
}
void BM_SplitRenderedHistory(benchmark::State& state) {
  run_split(state, history().rendered, Earlier::kNone);
}
void BM_SplitRawHistoryReplacingFiles(benchmark::State& state) {
  run_split(state, history().raw, Earlier::kReplaced);
}
void BM_SplitRenderedHistoryReplacingFiles(benchmark::State& state) {
  run_split(state, history().rendered, Earlier::kReplaced);
}

// Real time includes waiting for the disk, which CPU time would miss. The fixed count stops the
// library from choosing its own number of iterations.
BENCHMARK(BM_SplitRawHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SplitRenderedHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SplitRawHistoryReplacingFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_SplitRenderedHistoryReplacingFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
