#include "tool/beautify.hpp"

#include <filesystem>
#include <iostream>
#include <utility>

#include "tool/files.hpp"
#include "tool/names.hpp"
#include "tool/time_rendering.hpp"
#include "velmora/internal/huge_pages.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

constexpr const char* kStatsFile = "stats.json";
constexpr const char* kMatchFile = "match_info.json";

std::filesystem::path data_file(const char* filename) {
  return std::filesystem::path(DIR_NAME) / filename;
}

}  // namespace

boost::json::value beautify_stats_value(boost::json::value data) {
  replace_time_and_duration_recursive(data);
  boost::json::value replaced = recursive_key_replace(std::move(data));
  sort_data(replaced);
  return replaced;
}

boost::json::value beautify_match_value(boost::json::value data) {
  replace_time_and_duration_recursive(data);
  return recursive_key_replace(std::move(data));
}

void beautify_data() {
  const std::filesystem::path path = data_file(kStatsFile);
  // A statistics file can be hundreds of megabytes: its document lives in one
  // arena of huge pages, released whole at the end, instead of in millions of
  // separate allocations.
  auto memory = velmora::internal::huge_page_arena();
  const boost::json::value result = beautify_stats_value(read_json_file(path, &memory));
  save_to_file(result, kStatsFile);
  std::cout << "Keys sorted and replaced in " << path.string() << ".\n";
}

void beautify_match_data() {
  const std::filesystem::path path = data_file(kMatchFile);
  auto memory = velmora::internal::huge_page_arena();
  const boost::json::value result = beautify_match_value(read_json_file(path, &memory));
  save_to_file(result, kMatchFile);
  std::cout << "Keys replaced in " << path.string() << ".\n";
}

}  // namespace velmora::tool
