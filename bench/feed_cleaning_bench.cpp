// Throughput of feed cleaning on a generated 100 MB feed: the text pass alone
// and the whole command with reading and atomically rewriting the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "tool/feed_cleaning.hpp"

namespace {

// Decimal bytes. The generated feed ends slightly above this size, as events are added whole.
constexpr std::size_t kFeedSize = 100 * 1000 * 1000;

// One feed event as the fetch driver saves it, numbered so that no two are alike.
std::string feed_event(std::size_t n, std::string_view eol) {
  // For n = 41 the event has Player41#1234567, 1 kill (41 % 40), date 1577841 and matchId
  // 41804367298.
  const std::string id = std::to_string(n);
  const std::string kills = std::to_string(n % 40);
  std::string event;
  // Puts the chosen line ending after every line, so the LF and CR LF feeds differ in nothing
  // else.
  const auto line = [&](std::string_view text) {
    event += text;
    event += eol;
  };
  line("        {");
  line("            \"type\": \"match\",");
  line("            \"date\": 15778" + id + ",");
  line("            \"username\": \"Player" + id + "#1234567\",");
  line("            \"category\": \"mp\",");
  // The markup is stored with HTML entities, and the player name and kill count vary, so the
  // cleaning meets the same structure with changing content.
  line("            \"rendered\": \"&lt;span class=&quot;username&quot;&gt;Player" + id +
       "&lt;/span&gt; got &lt;span class=&quot;kills-value&quot;&gt;" + kills +
       "&lt;/span&gt; kills and &lt;span class=&quot;headshots-value&quot;&gt;3&lt;/span&gt; "
       "headshots with a &lt;span class=&quot;kdr-value&quot;&gt;1.50&lt;/span&gt; K/D in "
       "&lt;span class=&quot;game-mode&quot;&gt;Team Deathmatch&lt;/span&gt;\",");
  line("            \"classes\": \"mp-stat-items kills-value headshots-value\",");
  line("            \"hasReplay\": false,");
  line("            \"matchId\": \"" + id + "804367298\"");
  event += "        },";
  event += eol;
  return event;
}

std::string generated_feed(std::string_view eol) {
  std::string feed;
  // The extra 1024 bytes hold the event that crosses the limit and the closing lines, so the
  // string does not have to grow and copy itself near the end.
  feed.reserve(kFeedSize + 1024);
  feed.append("{").append(eol).append("    \"events\": [").append(eol);
  for (std::size_t n = 0; feed.size() < kFeedSize; ++n) feed += feed_event(n, eol);
  feed.append("    ]").append(eol).append("}");
  return feed;
}

void BM_CleanFeedText(benchmark::State& state) {
  // The feed is built before the loop and stays untimed. Argument 0 selects LF and 1 selects CR
  // LF, while the cleaned text is asked for with LF in both cases.
  const std::string feed = generated_feed(state.range(0) == 0 ? "\n" : "\r\n");
  for (auto _ : state) {
    std::string cleaned = velmora::tool::clean_feed_text(feed, "\n");
    benchmark::DoNotOptimize(cleaned.data());
  }
  // Counts input bytes, so the rate says how fast a feed is consumed, whatever the length of the
  // result.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feed.size()));
  state.SetLabel(state.range(0) == 0 ? "LF input" : "CR LF input");
}
BENCHMARK(BM_CleanFeedText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Without a put area every character goes to overflow, which discards it and reports success by
// returning it.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// Binary mode writes the line endings exactly as generated. The check after writing also catches a
// file that could not be opened, since the stream is then already in a failed state.
void write_whole(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void BM_CleanJsonFiles(benchmark::State& state) {
  std::string dir_pattern =
      (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  if (::mkdtemp(dir_pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path dir = dir_pattern;
  const std::string feed = generated_feed("\n");
  NullBuffer null_buffer;
  // The command's messages are swallowed during the loop; the console buffer is kept so that it
  // can be put back.
  std::streambuf* const console = std::cout.rdbuf(&null_buffer);
  for (auto _ : state) {
    state.PauseTiming();
    // The command rewrites the file in place, so each iteration starts again from the uncleaned
    // feed, and that write is not timed.
    write_whole(dir / "friendFeed.json", feed);
    state.ResumeTiming();
    velmora::tool::clean_json_files({"friendFeed.json"}, dir.string());
  }
  // Has to happen before null_buffer is destroyed, and before the library prints this benchmark's
  // result.
  std::cout.rdbuf(console);
  std::filesystem::remove_all(dir);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * feed.size()));
}
// Many runs: the first ones pay for memory and page cache that the system has
// never handed out before, which says little about the command.
BENCHMARK(BM_CleanJsonFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace
