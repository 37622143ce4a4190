#include "tool/archive/player_archive.hpp"

#include <exception>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"
#include "velmora/ascii.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

// The name the match history gives its player ("Kestrel"), when it gives one.
std::optional<std::string> history_username(const json::value& history) {
  const json::array* list = history_matches(history);
  if (list == nullptr || list->empty() || !list->front().is_object()) return std::nullopt;
  const json::value* player = list->front().get_object().if_contains("player");
  if (player == nullptr || !player->is_object()) return std::nullopt;
  const json::value* username = player->get_object().if_contains("username");
  if (username == nullptr || !username->is_string()) return std::nullopt;
  return std::string(username->get_string());
}

// Merges the match_info.json of an earlier run into a new archive, when it
// holds the API's numbers and this player's matches.
void take_over_match_info(MatchArchive& archive, std::string_view player_key,
                          const EarlierMatchInfo& earlier, std::ostream& notes) {
  const std::string skipped =
      "note: the matches of " + earlier.file.string() + " are not archived: ";
  if (!earlier.history) {
    notes << skipped << "it cannot be read (" << earlier.problem << ")\n";
    return;
  }
  const json::value& history = *earlier.history;
  if (success_data(history) == nullptr) return;
  if (const json::array* matches = history_matches(history);
      matches != nullptr && matches->size() > MatchArchive::kMaxMatchesPerMerge) {
    notes << skipped << "it holds " << matches->size() << " matches, more than a page of match "
          << "history\n";
    return;
  }
  const std::string_view key_name = player_key.substr(0, player_key.rfind('#'));
  if (const auto username = history_username(history);
      username && !ascii_equal_ignore_case(*username, key_name)) {
    notes << skipped << "they are " << ascii_escape_unprintable(*username) << "'s, not "
          << ascii_escape_unprintable(player_key) << "'s\n";
    return;
  }
  const MergeCounts counts = archive.merge(player_key, history);
  if (counts.skipped > 0 && counts.added + counts.updated == 0) {
    notes << skipped << "it is already cleaned (its times are texts)\n";
  }
}

}  // namespace

std::filesystem::path archive_path() { return std::filesystem::path(DIR_NAME) / kArchiveFile; }

std::string archive_player_key(const MatchArchive& archive, std::string_view given_name,
                               const json::value* stats_answer) {
  if (const json::object* data = stats_answer != nullptr ? success_data(*stats_answer) : nullptr) {
    const json::value* username = data->if_contains("username");
    if (username != nullptr && username->is_string() && !username->get_string().empty()) {
      return std::string(username->get_string());
    }
  }
  return archive.find_player(given_name).value_or(std::string(given_name));
}

std::optional<EarlierMatchInfo> earlier_match_info() {
  std::error_code ignored;
  const std::filesystem::path archive = archive_path();
  if (std::filesystem::exists(archive, ignored) &&
      std::filesystem::file_size(archive, ignored) != 0) {
    return std::nullopt;
  }
  EarlierMatchInfo earlier{std::filesystem::path(DIR_NAME) / kMatchInfoFile, std::nullopt, ""};
  if (!std::filesystem::is_regular_file(earlier.file, ignored)) return std::nullopt;
  try {
    earlier.history = read_json_file(earlier.file);
  } catch (const std::exception& error) {
    earlier.problem = error.what();
  }
  return earlier;
}

PlayerArchive open_player_archive(std::string_view given_name, const json::value* stats_answer,
                                  std::ostream& notes,
                                  const std::optional<EarlierMatchInfo>& earlier) {
  MatchArchive archive(archive_path());
  std::string key = archive_player_key(archive, given_name, stats_answer);
  if (archive.created() && earlier) take_over_match_info(archive, key, *earlier, notes);
  return {std::move(archive), std::move(key)};
}

}  // namespace velmora::tool
