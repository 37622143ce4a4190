// Reading and writing JSON: throughput on a statistics-like document, and
// scaling with the size of one large object or array.
//
// Peak memory of reading a file: json_bench --read-file FILE (after
// json_bench --write-sample FILE MEGABYTES) prints the peak resident size
// relative to the file size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tool/store/files.hpp"
#include "tool/store/json_format.hpp"
#include "velmora/json.hpp"

namespace {

// One player-like record: a few hundred members of numbers and short texts,
// with nested per-mode objects, as the statistics answer has them.
boost::json::object sample_record(int seed) {
  // The content depends only on the seed, so a document of the same size has the same text on
  // every run.
  boost::json::object record;
  for (int i = 0; i < 200; ++i) {
    const std::string key = "stat" + std::to_string(i);
    // Rotates through whole numbers, fractions and texts, giving 67, 67 and 66 members, so that no
    // single kind dominates the parse.
    if (i % 3 == 0) {
      record[key] = seed * 1000 + i;
    } else if (i % 3 == 1) {
      // The factor yields fractions with many digits, which cost more to read and write than short
      // ones.
      record[key] = (seed + i) * 0.123456789;
    } else {
      record[key] = "text value " + std::to_string(seed + i);
    }
  }
  boost::json::object modes;
  for (int m = 0; m < 10; ++m) {
    boost::json::object properties;
    // Ten modes with 20 numbers each; for seed 1, mode 2 and k = 3 the value is 7.
    for (int k = 0; k < 20; ++k) properties["p" + std::to_string(k)] = seed + m * k;
    modes["mode_" + std::to_string(m)] = boost::json::object{{"properties", properties}};
  }
  record["mode"] = modes;
  return record;
}

std::string sample_document(std::size_t target_bytes) {
  // Measured where the records stand: two levels deep, with that indentation.
  const std::size_t record_bytes =
      velmora::tool::format_json(
          boost::json::object{{"data", boost::json::array{sample_record(0)}}})
          .size();
  boost::json::array records;
  // Rounds up to whole records: at 10,000 bytes per record a target of 25,000 gives three. The
  // estimate comes from seed 0, and larger seeds print longer numbers.
  for (int seed = 0; records.size() * record_bytes < target_bytes; ++seed) {
    records.push_back(sample_record(seed));
  }
  return velmora::tool::format_json(boost::json::object{{"status", "success"}, {"data", records}});
}

const std::string& document_100mb() {
  // 100u << 20 is 104,857,600 bytes, so the target is in binary megabytes. The text is built on
  // first use and shared by the read and write benchmarks.
  static const std::string text = sample_document(100u << 20);
  return text;
}

void BM_ReadStatistics100MB(benchmark::State& state) {
  const std::string& text = document_100mb();
  // The parsed tree is a temporary, so freeing it is part of the measured time.
  for (auto _ : state) benchmark::DoNotOptimize(velmora::parse_json(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadStatistics100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteStatistics100MB(benchmark::State& state) {
  // Parsed once before the loop, so only the formatting is timed.
  const boost::json::value value = velmora::parse_json(document_100mb());
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = velmora::tool::format_json(value);
    // Adds up the length of the text actually produced, so the rate refers to output bytes.
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteStatistics100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string wide_object(int64_t members) {
  boost::json::object object;
  // The index makes every name different, so the object really has as many members as asked for.
  for (int64_t i = 0; i < members; ++i) object["member" + std::to_string(i)] = i;
  return velmora::tool::format_json(object);
}

std::string long_array(int64_t elements) {
  boost::json::array array;
  // Alternates between whole values and halves (0, 0.5, 1, 1.5), all stored as doubles and all
  // exact in binary.
  for (int64_t i = 0; i < elements; ++i) array.push_back(i * 0.5);
  return velmora::tool::format_json(array);
}

void BM_ReadWideObject(benchmark::State& state) {
  const std::string text = wide_object(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velmora::parse_json(text));
  // Reports members per second. If the rate stays level as the object grows, the cost is linear; a
  // falling rate shows that wide objects cost more per member.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Runs with 10,000, 100,000 and 1,000,000 members.
BENCHMARK(BM_ReadWideObject)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_WriteWideObject(benchmark::State& state) {
  const boost::json::value value = velmora::parse_json(wide_object(state.range(0)));
  // Both the formatting and the release of the resulting text are inside the timed part.
  for (auto _ : state) benchmark::DoNotOptimize(velmora::tool::format_json(value));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteWideObject)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadLongArray(benchmark::State& state) {
  const std::string text = long_array(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velmora::parse_json(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLongArray)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_WriteLongArray(benchmark::State& state) {
  // The array goes through text once, so the value written here is one that the parser produced.
  const boost::json::value value = velmora::parse_json(long_array(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(velmora::tool::format_json(value));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteLongArray)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);

int peak_memory_of_reading(const char* path) {
  const std::uintmax_t size = std::filesystem::file_size(path);
  const boost::json::value value = velmora::tool::read_json_file(path);
  // The peak covers the whole life of the process, so nothing large may run before the read. That
  // is why the sample is written by a separate call of the program.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux counts ru_maxrss in units of 1024 bytes.
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
  std::printf("file %.1f MB, peak resident %.1f MB, %.2f times the file size\n", size / 1e6,
              peak / 1e6, peak / static_cast<double>(size));
  // A file holding just null gives exit code 1, anything else 0.
  return value.is_null() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-sample") == 0) {
    // The shift turns the argument into binary megabytes, so 100 asks for 104,857,600 bytes, which
    // --read-file then prints as roughly 104.9 MB.
    const std::string text = sample_document(std::stoull(argv[3]) << 20);
    velmora::tool::write_file_atomically(argv[2], text);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--read-file") == 0) return peak_memory_of_reading(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
