// The cost of the match label mapping on a 20-match history once the mapping
// documents are cached: the walk alone, and the whole pending mapping step
// (run on its own event loop) as the request pipeline runs it. The copy of the
// history that each iteration needs is measured on its own as the baseline.
#include <benchmark/benchmark.h>

#include <boost/json/value.hpp>
#include <cstdlib>
#include <memory>
#include <string>

#include "velmora/common.hpp"
#include "velmora/internal/match_labels.hpp"
#include "velmora/internal/run_blocking.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/json.hpp"

namespace {

namespace json = boost::json;

struct Probe : velmora::Common {
  using Common::perform_mapping;
};

std::string weapon(const char* name) {
  return std::string(R"({"name":")") + name + R"(","label":null,"imageLoot":"ui_loot_)" + name +
         R"(","imageIcon":"icon_)" + name + R"("})";
}

std::string loadout() {
  return R"({"primaryWeapon":)" + weapon("iw8_ar_mike4") + R"(,"secondaryWeapon":)" +
         weapon("iw8_pi_papa320") +
         R"(,"perks":[{"name":"specialty_ghost","label":null},{"name":"specialty_amped","label":null},)"
         R"({"name":"specialty_eod","label":null}],"extraPerks":[{"name":"specialty_null","label":null}],)"
         R"("lethal":{"name":"equip_frag","label":null},"tactical":{"name":"equip_flash","label":null}})";
}

// A combat-history data member shaped like the API's: 20 matches, each with
// its statistics and five loadouts in both lists.
json::value history() {
  std::string matches;
  for (int i = 0; i < 20; ++i) {
    if (i > 0) matches += ',';
    std::string loadouts;
    for (int k = 0; k < 5; ++k) loadouts += (k > 0 ? "," : "") + loadout();
    matches += R"({"utcStartSeconds":)" + std::to_string(1614574800 + i * 900) +
               R"(,"utcEndSeconds":)" + std::to_string(1614575400 + i * 900) +
               R"(,"map":"mp_hackney_yard","mode":"war","matchID":"1234567890123456789",)"
               R"("playerStats":{"kills":17,"deaths":9,"kdRatio":1.89,"scorePerMinute":312.5},)"
               R"("player":{"team":"allies","loadouts":[)" +
               loadouts + R"(],"loadout":[)" + loadouts + "]}}";
  }
  return velmora::parse_json(R"({"summary":{"all":{"kills":340}},"matches":[)" + matches + "]}");
}

const json::value kWeapons = velmora::parse_json(
    R"({"iw8_ar_mike4":"M4A1","iw8_pi_papa320":"M19","iw8_ar_kilo433":"Kilo 141","iw8_sm_mpapa5":"MP5"})");
const json::value kPerks = velmora::parse_json(
    R"({"specialty_ghost":"Ghost","specialty_amped":"Amped","specialty_eod":"E.O.D.","specialty_null":"None"})");

void BM_CopyHistory(benchmark::State& state) {
  const json::value data = history();
  for (auto _ : state) {
    json::value copy = data;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyHistory)->Unit(benchmark::kMicrosecond);

void BM_FillMatchLabels(benchmark::State& state) {
  ::setenv("TZ", "UTC0", 1);
  const json::value data = history();
  for (auto _ : state) {
    json::value copy = data;
    velmora::internal::fill_match_labels(copy, kWeapons, kPerks);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_FillMatchLabels)->Unit(benchmark::kMicrosecond);

void BM_PerformMappingCached(benchmark::State& state) {
  ::setenv("TZ", "UTC0", 1);
  auto documents = std::make_shared<velmora::MappingDocuments>();
  documents->weapons = kWeapons;
  documents->perks = kPerks;
  velmora::internal::session().cached_mappings = documents;
  const json::value data = history();
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::internal::run_blocking(Probe::perform_mapping(data)));
  }
}
BENCHMARK(BM_PerformMappingCached)->Unit(benchmark::kMicrosecond);

}  // namespace
