#include "tool/clean/match_split.hpp"

#include <unistd.h>

#include <array>
#include <boost/json/monotonic_resource.hpp>
#include <cerrno>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tool/clean/time_rendering.hpp"
#include "tool/cli/progress.hpp"
#include "tool/store/files.hpp"
#include "tool/store/json_format.hpp"
#include "tool/store/saved_record.hpp"

namespace velmora::tool {
namespace {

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

constexpr std::size_t kFilesPerBatch = 256;

// The number N of a file name "match_N.json" as this command writes it, or 0.
std::size_t match_file_number(std::string_view name) {
  constexpr std::string_view kPrefix = "match_";
  constexpr std::string_view kSuffix = ".json";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.empty() || digits.front() == '0') return 0;
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

// Removes the per-match files of an earlier, longer history; files of any
// other name are the user's and stay.
void remove_files_beyond(const std::filesystem::path& directory, std::size_t count) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (match_file_number(entry.path().filename().string()) > count) {
      if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot remove " + entry.path().string());
      }
    }
  }
}

}  // namespace

void split_matches_into_files(const std::filesystem::path& dir, std::ostream& out) {
  const std::filesystem::path matches_dir = dir / MATCH_DIR_NAME;
  if (!std::filesystem::exists(matches_dir)) make_directories(matches_dir);

  const std::filesystem::path file = dir / kMatchInfoFile;
  // The history is dropped whole at the end: one arena instead of many
  // separate allocations halves the time of a long history.
  boost::json::monotonic_resource arena;
  boost::json::value document = read_json_file(file, &arena);
  refuse_error_record(document, file, "a match history");
  boost::json::array* matches = find_matches(document, file);

  if (needs_rendering(matches, file)) {
    out << "Cleaning match data..." << std::endl;
    replace_time_and_duration_recursive(document);
    write_file_atomically(file, format_json(document));
  }

  // The document is not written again from here on, so each match is trimmed
  // in place rather than copied.
  const std::size_t count = matches != nullptr ? matches->size() : 0;
  std::optional<Progress> progress;
  std::error_code unknown_size;
  if (std::filesystem::file_size(file, unknown_size) >= kProgressBarFromBytes && !unknown_size) {
    progress.emplace();
  }
  std::vector<FileContent> files;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t number = index + 1;
    boost::json::value& match = (*matches)[index];
    if (!has_player_object(match)) {
      write_files_atomically(files);  // the files of the earlier matches stay written
      fail(file, "match " + std::to_string(number) + " has no \"player\" object");
    }
    if (progress) progress->fraction("Splitting the matches", index, count);
    drop_loadouts(match);
    files.push_back(
        {matches_dir / ("match_" + std::to_string(number) + ".json"), format_json(match)});
    // Written a batch at a time: the syncs of a batch share one commit, and
    // a long history is never held twice in memory.
    if (files.size() == kFilesPerBatch) {
      write_files_atomically(files);
      files.clear();
    }
  }
  write_files_atomically(files);
  remove_files_beyond(matches_dir, count);
  if (progress) progress->clear();

  out << "Matches split into " << count << " separate files in " << matches_dir.string() << "."
      << std::endl;
}

}  // namespace velmora::tool
