#include "tool/match_split.hpp"

#include <array>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tool/file_batch.hpp"
#include "tool/files.hpp"
#include "tool/json_format.hpp"
#include "tool/time_rendering.hpp"
#include "velmora/internal/huge_pages.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

constexpr const char* kMatchInfoFile = "match_info.json";

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& problem) {
  throw std::runtime_error(file.string() + ": " + problem);
}

// data.matches of the match history, or null when "data" or "matches" is
// missing. Any other shape is refused.
boost::json::array* find_matches(boost::json::value& document, const std::filesystem::path& file) {
  boost::json::object* record = document.if_object();
  if (record == nullptr) fail(file, "the match history is not a JSON object");
  boost::json::value* data = record->if_contains("data");
  if (data == nullptr) return nullptr;
  if (!data->is_object()) fail(file, "\"data\" is not an object");
  boost::json::value* matches = data->get_object().if_contains("matches");
  if (matches == nullptr) return nullptr;
  if (!matches->is_array()) fail(file, "\"data\".\"matches\" is not an array");
  return &matches->get_array();
}

// A history still needs rendering when its first match holds one of its times
// as an integer; later matches are not looked at.
bool needs_rendering(const boost::json::array* matches, const std::filesystem::path& file) {
  if (matches == nullptr || matches->empty()) return false;
  const boost::json::object* first = matches->front().if_object();
  if (first == nullptr) fail(file, "the first match is not an object");
  constexpr std::array<std::string_view, 3> kTimeKeys = {"utcStartSeconds", "utcEndSeconds",
                                                         "duration"};
  for (std::string_view key : kTimeKeys) {
    const boost::json::value* time = first->if_contains(key);
    if (time != nullptr && (time->is_int64() || time->is_uint64())) return true;
  }
  return false;
}

bool has_player_object(const boost::json::value& match) {
  const boost::json::object* object = match.if_object();
  const boost::json::value* player = object != nullptr ? object->if_contains("player") : nullptr;
  return player != nullptr && player->is_object();
}

// The match as its own file shows it: the player's loadouts are left out, the
// other members keep their order. Requires has_player_object(match).
void drop_loadouts(boost::json::value& match) {
  boost::json::object& player = match.get_object().at("player").get_object();
  player.stable_erase("loadouts");
  player.stable_erase("loadout");
}

}  // namespace

void split_matches_into_files() {
  if (!std::filesystem::exists(MATCHES_DIR)) std::filesystem::create_directories(MATCHES_DIR);

  const std::filesystem::path file = std::filesystem::path(DIR_NAME) / kMatchInfoFile;
  // The history can be hundreds of megabytes and is dropped whole at the end:
  // one arena of huge pages instead of millions of separate allocations.
  auto memory = velmora::internal::huge_page_arena();
  boost::json::value document = velmora::read_json_file(file, &memory);
  boost::json::array* matches = find_matches(document, file);

  if (needs_rendering(matches, file)) {
    std::cout << "Cleaning match data..." << std::endl;
    replace_time_and_duration_recursive(document);
    save_to_file(document, kMatchInfoFile);
  }

  // The document is not written again from here on, so each match is trimmed
  // in place rather than copied.
  const std::size_t count = matches != nullptr ? matches->size() : 0;
  AtomicFileBatch batch;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t number = index + 1;
    boost::json::value& match = (*matches)[index];
    if (!has_player_object(match)) {
      batch.commit();  // the files of the earlier matches stay written
      fail(file, "match " + std::to_string(number) + " has no \"player\" object");
    }
    drop_loadouts(match);
    batch.add(MATCHES_DIR / ("match_" + std::to_string(number) + ".json"), format_json(match));
  }
  batch.commit();

  std::cout << "Matches split into " << count << " separate files in " << MATCHES_DIR.string()
            << "." << std::endl;
}

}  // namespace velmora::tool
