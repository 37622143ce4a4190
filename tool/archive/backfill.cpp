#include "tool/archive/backfill.hpp"

#include <time.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tool/archive/player_archive.hpp"
#include "tool/fetch/login.hpp"
#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"
#include "velmora/ascii.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using velmora::platforms;

constexpr const char* kPauseVariable = "VELMORA_BACKFILL_PAUSE_MS";

std::size_t matches_in(const json::value& answer) {
  const json::array* matches = history_matches(answer);
  return matches != nullptr ? matches->size() : 0;
}

// The error that stops a backfill at page `page`, whose pages before it stay.
std::runtime_error stopped_at(int page, const std::string& reason) {
  const int kept = page - 1;
  return std::runtime_error("backfill stopped at page " + std::to_string(page) + ": " + reason +
                            "; the " + std::to_string(kept) + (kept == 1 ? " page" : " pages") +
                            " before it stay archived");
}

}  // namespace

BackfillOptions backfill_options_from_environment() {
  BackfillOptions options;
  const char* text = std::getenv(kPauseVariable);
  if (text == nullptr) return options;
  const std::string_view value(text);
  std::int64_t milliseconds = 0;
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), milliseconds);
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
  // Everything a backfill brings goes into the archive: one that cannot take
  // it fails the run before the cookie and the player are asked for.
  ensure_output_directory();
  require_writable(DIR_NAME, archive_path());
  const std::string player = log_in(api, player_name, options.progress);
  PlayerArchive opened = open_player_archive(player, nullptr, std::cerr, earlier_match_info());
  MatchArchive& archive = opened.archive;
  const std::string& key = opened.player;

  BackfillResult result;
  result.player = key;
  result.oldest_end_ms = archive.oldest_end_ms(key);
  while (true) {
    if (result.pages == options.max_pages) {
      result.page_limit_reached = true;
      break;
    }
    if (result.pages > 0 && options.pause.count() > 0) std::this_thread::sleep_for(options.pause);
    const std::int64_t end_ms = result.oldest_end_ms.value_or(0);
    if (options.progress != nullptr) {
      options.progress->step("Fetching page " + std::to_string(result.pages + 1) + " (" +
                             std::to_string(archive.count(key)) + " matches archived)");
    }
    const json::value answer =
        api.ModernWarfare.combatHistoryWithDate(platforms::Activision, player, 0, end_ms);
    ++result.pages;
    if (success_data(answer) == nullptr) {
      throw stopped_at(result.pages,
                       "the API answered with an error (" + error_record_message(answer) + ")");
    }
    if (const std::size_t matches = matches_in(answer);
        matches > MatchArchive::kMaxMatchesPerMerge) {
      throw stopped_at(result.pages, "the API answered with " + std::to_string(matches) +
                                         " matches, more than a page of match history holds (" +
                                         std::to_string(MatchArchive::kMaxMatchesPerMerge) +
                                         " at most)");
    }
    const MergeCounts counts = archive.merge(key, answer);
    result.added += counts.added;
    const std::optional<std::int64_t> oldest = archive.oldest_end_ms(key);
    if (options.on_page) {
      options.on_page(
          BackfillPage{result.pages, matches_in(answer), counts.added, archive.count(key), oldest});
    }
    const bool older = oldest && (!result.oldest_end_ms || *oldest < *result.oldest_end_ms);
    result.oldest_end_ms = oldest;
    if (!older) break;
  }
  result.archived = archive.count(key);
  if (options.progress != nullptr) options.progress->clear();
  return result;
}

void backfill_command(velmora::API& api, const std::optional<std::string>& player_name,
                      std::ostream& out) {
  Progress progress;
  BackfillOptions options = backfill_options_from_environment();
  options.progress = &progress;
  const BackfillResult result = backfill(api, player_name, options);
  progress.clear();
  out << backfill_summary(result) << '\n';
}

std::string backfill_summary(const BackfillResult& result) {
  std::string line = "Backfill of " + ascii_escape_unprintable(result.player) + ": " +
                     std::to_string(result.added) +
                     (result.added == 1 ? " new match, " : " new matches, ") +
                     std::to_string(result.archived) + " archived";
  if (result.oldest_end_ms) {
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
