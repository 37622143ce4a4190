#include "tool/archive/archived_fetch.hpp"

#include <exception>
#include <iostream>

#include "tool/archive/player_archive.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {

std::optional<std::string> archive_fetched_history(
    const std::string& player_name, const boost::json::value& stats_answer,
    const boost::json::value& history_answer,
    const std::optional<EarlierMatchInfo>& earlier) noexcept {
  const boost::json::array* matches = history_matches(history_answer);
  if (matches == nullptr || matches->empty()) return std::nullopt;
  try {
    PlayerArchive opened = open_player_archive(player_name, &stats_answer, std::cerr, earlier);
    opened.archive.merge(opened.player, history_answer);
    return std::nullopt;
  } catch (const ArchiveError& error) {
    return std::string(error.what());
  } catch (const std::exception& error) {
    return "match archive " + archive_path().string() + ": " + error.what();
  }
}

std::vector<std::string> fetch_and_archive(velmora::API& api,
                                           const std::optional<std::string>& player_name,
                                           const FetchSelection& selection) {
  // Read now: the fetch replaces match_info.json before the archive is made.
  const std::optional<EarlierMatchInfo> earlier = earlier_match_info();
  std::optional<std::string> archive_failure;
  const FetchOutcome outcome =
      get_and_save_data(api, player_name, selection, [&](const FetchedHistory& fetched) {
        archive_failure = archive_fetched_history(fetched.player, fetched.stats_answer,
                                                  fetched.history_answer, earlier);
      });
  std::vector<std::string> failures;
  if (outcome.error_answers > 0) failures.push_back(error_answers_text(outcome.error_answers));
  if (archive_failure) failures.push_back(*archive_failure);
  return failures;
}

}  // namespace velmora::tool
