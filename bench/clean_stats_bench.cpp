// --clean_stats_data on a generated 100 MB statistics file: the whole command
// (read, render times, replace identifiers, order, write atomically) and the
// in-memory transformation alone.
//
// Peak memory and throughput of the binary itself:
//   clean_stats_bench --measure-binary path/to/velmora-stats [MEGABYTES]
// writes a statistics file into a scratch directory, runs the binary with
// --clean_stats_data there and prints its wall time and peak resident size.
//   clean_stats_bench --write-sample FILE MEGABYTES
// only writes such a file (for /usr/bin/time -v by hand).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "tool/beautify.hpp"
#include "tool/files.hpp"
#include "tool/json_format.hpp"
#include "velmora/json.hpp"

namespace {

namespace json = boost::json;

// Decimal megabytes, the same unit as the division by 1e6 in the printed report, so a file asked
// for as 100 MB also reads as about 100 MB there.
constexpr std::size_t kMegabyte = 1000 * 1000;

// A small deterministic generator, so every run sees the same file.
class Numbers {
 public:
  // Steps the state modulo 2^64 and keeps its top 31 bits, because the low bits of such a
  // generator repeat in short cycles. The result lies in 0 to limit - 1. The limit must be
  // positive, and beyond 2^31 it no longer widens the range.
  std::int64_t next(std::int64_t limit) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((state_ >> 33) % static_cast<std::uint64_t>(limit));
  }
  // Draws whole hundredths: a limit of 5 calls next(500), so a draw of 237 becomes 2.37 and the
  // largest possible value is 4.99.
  double real(std::int64_t limit) { return static_cast<double>(next(limit * 100)) / 100; }

 private:
  // Each new generator begins here and so repeats the same sequence. Values that should differ
  // must come from one object passed along by reference.
  std::uint64_t state_ = 42;
};

// Keys of the mode tables in both lifetime and weekly. More keys make each player longer, so a
// file of the same size holds fewer players.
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
// Each pair holds a member name for itemData and the keys of the table stored under that name.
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

// Draws in a fixed order, counts first, then durations, then the ratio. Changing that order
// changes the values drawn after it, and with them the generated file.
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
    // Every key gets its own draws, wrapped in a "properties" member. Boost.JSON reads a braced
    // list of pairs that begin with a string as an object, not as an array.
    out[key] = json::object{{"properties", properties(numbers, counts, durations)}};
  }
  return out;
}

json::object accolades(Numbers& numbers) {
  json::object out;
  // The index keeps the 60 names distinct; a repeated name would overwrite the earlier member
  // instead of adding one.
  for (int i = 0; i < 60; ++i) out["accolade" + std::to_string(i)] = numbers.next(1000);
  return out;
}

// One player's statistics as the statistics answer has them.
json::object player_statistics(Numbers& numbers) {
  json::object item_data;
  for (const auto& [category, weapons] : kWeapons) {
    item_data[category] =
        table(numbers, weapons, {"hits", "kills", "deaths", "shots", "headshots"});
  }
  // Elements of a braced list are evaluated from left to right, so the draws happen in the order
  // written here and the values do not depend on the compiler.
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
  // The one match starts up to 1,048,575 seconds (about 12 days) after the base time, since 1 <<
  // 20 is the exclusive limit of the draw.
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

// A statistics file of about `bytes` in the tool's file format: one answer
// whose data holds many players' statistics.
std::string statistics_file(std::size_t bytes) {
  // The generator is local, so the same byte count gives the same text on every call.
  Numbers numbers;
  const json::object sample = player_statistics(numbers);
  // The sample is measured at the depth where players stand in the real file, because indentation
  // is part of the size. It is only an estimate, as the drawn numbers differ in length from player
  // to player.
  const std::size_t player_bytes =
      velmora::tool::format_json(json::object{{"data", {{"players", {{"x", sample}}}}}}).size();
  json::object players;
  // Rounds the number of players up: with 40,000 bytes per player and 100,000 wanted, i runs
  // through 0, 1 and 2. A request for zero bytes gives an empty players object.
  for (std::size_t i = 0; i * player_bytes < bytes; ++i) {
    players["player" + std::to_string(i)] = player_statistics(numbers);
  }
  // Moving the players hands the large tree over; without the move the initializer list would copy
  // it and hold it in memory twice.
  return velmora::tool::format_json(
      json::object{{"status", "success"}, {"data", {{"players", std::move(players)}}}});
}

// Built on the first call and then shared by both benchmarks. The command line modes in main never
// call it, so they do not pay for its time or memory.
const std::string& statistics_100mb() {
  static const std::string text = statistics_file(100 * kMegabyte);
  return text;
}

// Has no put area, so each character written reaches overflow, which drops it. Returning the
// character reports success; returning end-of-file would put the stream into a failed state.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// A scratch working directory with a "stats" subdirectory, entered for the run.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // mkdtemp replaces the six X characters in place, so the text must be writable and must end in
    // them. Afterwards the same string holds the name of the new directory.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::create_directory(path_ / "stats");
  }
  ~ScratchDirectory() {
    // The overload with an error code keeps remove_all from throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void BM_CleanStatsData(benchmark::State& state) {
  const std::string& text = statistics_100mb();
  const ScratchDirectory scratch;
  // beautify_data takes no path, so the benchmark enters the scratch directory and the relative
  // name stats/stats.json refers to the file there.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  NullBuffer null_buffer;
  // Keeps the command's own messages off the console while it is being timed.
  std::streambuf* const console = std::cout.rdbuf(&null_buffer);
  for (auto _ : state) {
    state.PauseTiming();
    // The command replaces the file with its cleaned form, so the raw text is put back, untimed,
    // before each run. Otherwise later iterations would clean a file that is already clean.
    velmora::tool::write_file_atomically("stats/stats.json", text);
    state.ResumeTiming();
    velmora::tool::beautify_data();
  }
  // The stream must get its old buffer back before null_buffer goes out of scope, and the
  // benchmark library prints its results to std::cout as well.
  std::cout.rdbuf(console);
  // Leaves the scratch directory before its destructor removes it.
  std::filesystem::current_path(previous);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Wall time is what counts here, since CPU time leaves out the waits for the disk. The iteration
// count is fixed because a single run over 100 MB is already long.
BENCHMARK(BM_CleanStatsData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BeautifyStatsValue(benchmark::State& state) {
  const std::string& text = statistics_100mb();
  for (auto _ : state) {
    state.PauseTiming();
    // The transformation takes its input by move, so every iteration needs a freshly parsed tree,
    // built while the clock stands still.
    json::value data = velmora::parse_json(text);
    state.ResumeTiming();
    json::value result = velmora::tool::beautify_stats_value(std::move(data));
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    // Frees the result tree while the clock is paused. Left to the end of the scope, its
    // destruction would count as part of the transformation.
    result = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BeautifyStatsValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Waits for a child process; returns its resource usage, throws when it failed.
rusage wait_for(pid_t child, const char* what) {
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, unlike getrusage with RUSAGE_CHILDREN, whose peak
  // would also cover the child that generated the file.
  if (::wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
  // A child ended by a signal counts as failed too. The message shows the raw wait status: on
  // Linux exit code 127 appears as 32512, which is 127 * 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string(what) + " failed (status " + std::to_string(status) + ")");
  }
  return usage;
}

// Runs the binary with --clean_stats_data on a fresh file and reports its wall
// time and peak resident size. The file is generated in a child process of its
// own, so the binary starts from a small parent and the figures are its own.
int measure_binary(const char* binary, std::size_t megabytes) {
  const ScratchDirectory scratch;
  const std::filesystem::path file = scratch.path() / "stats" / "stats.json";
  const pid_t writer = ::fork();
  if (writer < 0) throw std::runtime_error("fork failed");
  // The child leaves through _exit, so it does not run the destructor of its copy of scratch,
  // which would delete the directory the parent still needs.
  if (writer == 0) {
    velmora::tool::write_file_atomically(file, statistics_file(megabytes * kMegabyte));
    ::_exit(0);
  }
  wait_for(writer, "writing the sample");
  // Taken before the binary runs, because the binary rewrites this file and the figures refer to
  // the input.
  const double size = static_cast<double>(std::filesystem::file_size(file));

  // The time covers fork, exec, the run itself and the wait for its end.
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Only the child changes directory; the parent stays where it was. execl returns only on
    // failure, so the exit code 127 after it reaches wait_for as an error.
    if (::chdir(scratch.path().c_str()) != 0) ::_exit(127);
    ::execl(binary, binary, "--clean_stats_data", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const rusage usage = wait_for(child, binary);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives ru_maxrss in kilobytes of 1024 bytes.
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
  // For example, a file of 100,000,000 bytes cleaned in 2 s with a peak of 250,000,000 bytes
  // prints 50.0 MB/s and 2.50 times the file.
  std::printf("file %.1f MB, %.2f s, %.1f MB/s, peak resident %.1f MB = %.2f times the file\n",
              size / 1e6, seconds, size / 1e6 / seconds, peak / 1e6, peak / size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Both special modes are handled before the benchmark library sees the arguments. The size may
  // be left out here and is then 100 MB, while --write-sample requires it.
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--measure-binary") == 0) {
    return measure_binary(argv[2], argc == 4 ? std::stoull(argv[3]) : 100);
  }
  if (argc == 4 && std::strcmp(argv[1], "--write-sample") == 0) {
    velmora::tool::write_file_atomically(argv[2],
                                         statistics_file(std::stoull(argv[3]) * kMegabyte));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
