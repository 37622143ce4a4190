/*
 * Feeds match histories into the local archive, either from an answer just fetched or by paging
 * backwards through older matches. Both ways go through open_player_archive, which opens the file,
 * settles the player's key and, for a newly created archive, takes over the saved match_info.json.
 * The fetch path stores its first failure in a process-wide slot that archive_failure reads later,
 * while backfill lets exceptions reach its caller. In backfill the archive itself holds the
 * position: the oldest stored match decides where the next page ends.
 */
#include "tool/archive_driver.hpp"

#include <time.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tool/fetch_driver.hpp"
#include "tool/files.hpp"
#include "tool/names.hpp"
#include "tool/response_record.hpp"
#include "velmora/ascii.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using velmora::platforms;

constexpr const char* kPauseVariable = "VELMORA_BACKFILL_PAUSE_MS";

// The "data" object of a success record, or null.
const json::object* data_of(const json::value& answer) {
  if (!is_success_record(answer)) return nullptr;
  const json::value* data = answer.get_object().if_contains("data");
  return data != nullptr ? data->if_object() : nullptr;
}

// The name the match history gives its player ("Kestrel"), when it gives one.
std::optional<std::string> history_username(const json::object& data) {
  // Only the first match is looked at, as it stands for the whole history. A missing or wrongly
  // typed level gives no name instead of an error.
  const json::value* matches = data.if_contains("matches");
  const json::array* list = matches != nullptr ? matches->if_array() : nullptr;
  if (list == nullptr || list->empty() || !list->front().is_object()) return std::nullopt;
  const json::value* player = list->front().get_object().if_contains("player");
  if (player == nullptr || !player->is_object()) return std::nullopt;
  const json::value* username = player->get_object().if_contains("username");
  if (username == nullptr || !username->is_string()) return std::nullopt;
  return std::string(username->get_string());
}

// Merges the match_info.json of an earlier run into a new archive, when it
// holds the API's numbers and this player's matches.
void take_over_match_info(MatchArchive& archive, std::string_view player_key, std::ostream& notes) {
  const std::filesystem::path file = std::filesystem::path(DIR_NAME) / kMatchInfoFile;
  std::error_code ignored;
  // The error_code overload does not throw, so a missing or unreachable file simply means there is
  // nothing to take over.
  if (!std::filesystem::is_regular_file(file, ignored)) return;
  const std::string skipped = "note: the matches of " + file.string() + " are not archived: ";
  json::value history;
  try {
    history = read_json_file(file);
  } catch (const std::exception& error) {
    notes << skipped << "it cannot be read (" << error.what() << ")\n";
    return;
  }
  const json::object* data = data_of(history);
  if (data == nullptr) return;
  // The history names the player without the number, so "Kestrel#4820175" is cut to "Kestrel"
  // before comparing. Without a '#', rfind gives npos and substr keeps the whole key.
  const std::string_view key_name = player_key.substr(0, player_key.rfind('#'));
  // A history that gives no username passes this test and is merged; only a name that differs by
  // more than ASCII case is turned away.
  if (const auto username = history_username(*data);
      username && !ascii_equal_ignore_case(*username, key_name)) {
    notes << skipped << "they are " << *username << "'s, not " << player_key << "'s\n";
    return;
  }
  const MergeCounts counts = archive.merge(player_key, history);
  // The note appears only if matches were skipped and none was added or updated; a partly usable
  // file is merged without one.
  if (counts.skipped > 0 && counts.added + counts.updated == 0) {
    notes << skipped << "it is already cleaned (its times are texts)\n";
  }
}

std::optional<std::string>& failure_slot() {
  // Lives in a function so that it is created on first use; the reference lets callers both read
  // and set it.
  static std::optional<std::string> failure;
  return failure;
}

std::size_t matches_in(const json::value& answer) {
  const json::object* data = data_of(answer);
  const json::value* matches = data != nullptr ? data->if_contains("matches") : nullptr;
  return matches != nullptr && matches->is_array() ? matches->get_array().size() : 0;
}

}  // namespace

std::filesystem::path archive_path() { return std::filesystem::path(DIR_NAME) / kArchiveFile; }

std::string archive_player_key(const MatchArchive& archive, std::string_view given_name,
                               const json::value* stats_answer) {
  // An empty username counts as missing, since it would file the matches under an empty key. The
  // lookup in the archive then gets its turn.
  if (stats_answer != nullptr) {
    if (const json::object* data = data_of(*stats_answer)) {
      const json::value* username = data->if_contains("username");
      if (username != nullptr && username->is_string() && !username->get_string().empty()) {
        return std::string(username->get_string());
      }
    }
  }
  return archive.find_player(given_name).value_or(std::string(given_name));
}

PlayerArchive open_player_archive(std::string_view given_name, const json::value* stats_answer,
                                  std::ostream& notes) {
  MatchArchive archive(archive_path());
  // The key must be settled before the takeover, which compares names with it and merges under it.
  // As created() guards that step, a later run with an existing archive does not repeat it.
  std::string key = archive_player_key(archive, given_name, stats_answer);
  if (archive.created()) take_over_match_info(archive, key, notes);
  return {std::move(archive), std::move(key)};
}

void archive_fetched_history(const std::string& player_name, const json::value& stats_answer,
                             const json::value& history_answer) noexcept {
  // Error answers and empty histories both count 0 and leave before the archive is opened, so they
  // create no file.
  if (matches_in(history_answer) == 0) return;
  try {
    PlayerArchive opened = open_player_archive(player_name, &stats_answer, std::cerr);
    // ArchiveError is caught first because it derives from std::exception and its message already
    // names the file; other exceptions get that prefix added. A later failure does not replace the
    // first.
    opened.archive.merge(opened.player, history_answer);
  } catch (const ArchiveError& error) {
    if (!failure_slot()) failure_slot() = error.what();
  } catch (const std::exception& error) {
    if (!failure_slot()) {
      failure_slot() = "match archive " + archive_path().string() + ": " + error.what();
    }
  }
}

std::optional<std::string> archive_failure() { return failure_slot(); }

BackfillOptions backfill_options_from_environment() {
  BackfillOptions options;
  const char* text = std::getenv(kPauseVariable);
  // Unset keeps the default pause, whereas a variable set to empty text is refused below.
  if (text == nullptr) return options;
  const std::string_view value(text);
  std::int64_t milliseconds = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), milliseconds);
  // from_chars stops at the first character it cannot use, so the end is compared too: "250" gives
  // 250, but "250ms" stops at the 'm' and is refused. Overflow sets error, and a negative number
  // fails the last test.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      milliseconds < 0) {
    throw std::invalid_argument(std::string(kPauseVariable) +
                                " must be a whole number of milliseconds, not '" +
                                std::string(value) + "'");
  }
  options.pause = std::chrono::milliseconds(milliseconds);
  return options;
}

BackfillResult backfill(velmora::API& api, const std::optional<std::string>& player_name,
                        const BackfillOptions& options) {
  const std::string player = log_in(api, player_name, options.progress);
  PlayerArchive opened = open_player_archive(player, nullptr, std::cerr);
  MatchArchive& archive = opened.archive;
  const std::string& key = opened.player;

  BackfillResult result;
  result.player = key;
  result.oldest_end_ms = archive.oldest_end_ms(key);
  while (true) {
    // Tested before the request, so a limit of 0 asks for no page at all, and with a limit of 3
    // the fourth round stops here.
    if (result.pages == options.max_pages) {
      result.page_limit_reached = true;
      break;
    }
    // The first page goes out without delay; only later ones wait.
    if (result.pages > 0 && options.pause.count() > 0) std::this_thread::sleep_for(options.pause);
    // On an empty archive this is 0, which asks for the latest matches.
    const std::int64_t end_ms = result.oldest_end_ms.value_or(0);
    if (options.progress != nullptr) {
      options.progress->step("Fetching page " + std::to_string(result.pages + 1) + " (" +
                             std::to_string(archive.count(key)) + " matches archived)");
    }
    const json::value answer =
        api.ModernWarfare.combatHistoryWithDate(platforms::Activision, player, 0, end_ms);
    // Counted before the answer is checked, so a failure on page 3 is reported as page 3 with 2
    // pages kept.
    ++result.pages;
    if (data_of(answer) == nullptr) {
      const int kept = result.pages - 1;
      throw std::runtime_error("backfill stopped at page " + std::to_string(result.pages) +
                               ": the API answered with an error (" + error_record_message(answer) +
                               "); the " + std::to_string(kept) + (kept == 1 ? " page" : " pages") +
                               " before it stay archived");
    }
    const MergeCounts counts = archive.merge(key, answer);
    result.added += counts.added;
    // Read back from the archive, not from the answer, so a page of matches already stored cannot
    // move the position.
    const std::optional<std::int64_t> oldest = archive.oldest_end_ms(key);
    if (options.on_page) {
      options.on_page(
          BackfillPage{result.pages, matches_in(answer), counts.added, archive.count(key), oldest});
    }
    // Compared before the old value is overwritten. With 5000 stored, a page reaching back to 4000
    // continues and one that leaves 5000 ends the loop; without this a repeated page would be
    // asked for until the limit. From an empty archive the first stored match counts as older,
    // while an empty page leaves no value and stops.
    const bool older = oldest && (!result.oldest_end_ms || *oldest < *result.oldest_end_ms);
    result.oldest_end_ms = oldest;
    if (!older) break;
  }
  result.archived = archive.count(key);
  if (options.progress != nullptr) options.progress->clear();
  return result;
}

std::string backfill_summary(const BackfillResult& result) {
  std::string line = "Backfill of " + result.player + ": " + std::to_string(result.added) +
                     (result.added == 1 ? " new match, " : " new matches, ") +
                     std::to_string(result.archived) + " archived";
  if (result.oldest_end_ms) {
    // The division drops the milliseconds, so 5999 becomes 5 seconds. The date buffer starts empty
    // so that a failed conversion adds no text.
    const time_t seconds = static_cast<time_t>(*result.oldest_end_ms / 1000);
    struct tm local {};
    char date[32] = "";
    if (localtime_r(&seconds, &local) != nullptr) strftime(date, sizeof date, "%Y-%m-%d", &local);
    line += std::string(", the oldest from ") + date;
  }
  if (result.page_limit_reached) {
    line += "; stopped after " + std::to_string(result.pages) +
            " pages, run --backfill again to go further back";
  }
  return line + ".";
}

}  // namespace velmora::tool
