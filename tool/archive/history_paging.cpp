/*
 * Pages through one player's dated match history and merges each answer into the archive.
 * merge_newest(), close_gaps() and walk_older() check the page limit and then go through
 * merge_page(), which paces the request, rejects unusable answers and adds to the tally. The
 * caller owns the tally, so the limit counts pages across walks that share it. A merge can change
 * player_, which is why the walks pass the member itself to each archive call.
 */
#include "tool/archive/history_paging.hpp"

#include <stdexcept>
#include <thread>
#include <utility>

#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

std::size_t matches_in(const json::value& answer) {
  const json::array* matches = history_matches(answer);
  return matches != nullptr ? matches->size() : 0;
}

}  // namespace

std::string kept_note(const PagingTally& tally, const std::filesystem::path& archive_file) {
  return "Stopped: " + std::to_string(tally.pages) + (tally.pages == 1 ? " page" : " pages") +
         " with " + std::to_string(tally.added) +
         (tally.added == 1 ? " new match" : " new matches") + " kept in " + archive_file.string() +
         ".";
}

HistoryPager::HistoryPager(velmora::GameDataCommons& title, velmora::platforms platform,
                           ArchiveStore& archive, std::string player, std::string request_name,
                           const PagingOptions& options, PagingTally& tally, std::string what)
    : title_(title),
      platform_(platform),
      kind_{std::string(title.game()), std::string(title.type())},
      archive_(archive),
      player_(std::move(player)),
      request_name_(std::move(request_name)),
      options_(options),
      tally_(tally),
      what_(std::move(what)),
      pace_(options.pause) {
  // The hook captures this, so the destructor has to clear it; a wait reported after the pager is
  // gone would otherwise reach a dead pace_.
  if (options_.rate_limits) {
    options_.rate_limits(
        [this](const velmora::RateLimitWait& wait) { pace_.rate_limit_waited(wait); });
  }
}

HistoryPager::~HistoryPager() {
  // options_ is a reference, so the caller's options must still be alive here.
  if (options_.rate_limits) options_.rate_limits({});
}

bool HistoryPager::at_page_limit() {
  // Tested before a request goes out: with max_pages at 500, a tally of 499 still allows one more
  // page and a tally of 500 stops.
  if (tally_.pages < options_.max_pages) return false;
  tally_.page_limit_reached = true;
  return true;
}

MergeCounts HistoryPager::merge_page(std::int64_t start_ms, std::int64_t end_ms) {
  json::value answer;
  while (true) {
    if (const auto wait = pace_.wait_before_next(); wait.count() > 0) {
      std::this_thread::sleep_for(wait);
    }
    if (options_.progress != nullptr) {
      options_.progress->step("Fetching page " + std::to_string(tally_.pages + 1) + " (" +
                              std::to_string(archive_.count(player_, kind_)) +
                              " matches archived)");
    }
    answer = title_.combatHistoryWithDate(platform_, request_name_, start_ms, end_ms);
    if (pace_.answered(answer) != PageVerdict::kAskAgain) break;
    // The API asked to slow down: the same page again, after a longer pause.
    if (options_.progress != nullptr) {
      options_.progress->line("The server asks to slow down: " + pace_.pause_text());
    }
  }
  // Counted once per page, after any repeats, and before the checks below so that an error names
  // the failing page: if the third fails, the message says page 3 and that 2 pages stay archived.
  ++tally_.pages;
  const auto stopped = [&](const std::string& reason) {
    std::string message =
        what_ + " stopped at page " + std::to_string(tally_.pages) + ": " + reason;
    // A walk that fails at its first page has kept nothing to name.
    if (const int kept = tally_.pages - 1; kept > 0) {
      message += "; the " + std::to_string(kept) + (kept == 1 ? " page" : " pages") +
                 " before it stay archived";
    }
    return std::runtime_error(message);
  };
  // This check and the two after it come before the merge, so a rejected page adds no matches to
  // the archive.
  if (success_data(answer) == nullptr) {
    throw stopped("the API answered with an error (" + error_record_message(answer) + ")");
  }
  if (const std::size_t matches = matches_in(answer); matches > MatchArchive::kMaxMatchesPerMerge) {
    throw stopped("the API answered with " + std::to_string(matches) +
                  " matches, more than a page of match history holds (" +
                  std::to_string(MatchArchive::kMaxMatchesPerMerge) + " at most)");
  }
  if (const auto refusal = refused_page(answer, tally_.bytes, options_.max_bytes)) {
    throw stopped(*refusal);
  }
  const MergeCounts counts =
      archive_.merge(PlayerSighting{request_name_, std::nullopt,
                                    platform_ == velmora::platforms::Activision, player_},
                     answer, kind_);
  tally_.added += counts.added;
  tally_.added_ids.insert(tally_.added_ids.end(), counts.added_ids.begin(), counts.added_ids.end());
  // The merge may have given the key the "#number" it lacked.
  player_ = counts.player;
  if (options_.on_page) options_.on_page(tally_);
  return counts;
}

void HistoryPager::merge_newest() {
  // 0 and 0: no limit, which is the request of the undated match history.
  if (!at_page_limit()) merge_page(0, 0);
}

void HistoryPager::close_gaps() {
  // The list is read once, and gap is a copy that shrinks in step with the archived one.
  for (HistoryGap gap : archive_.gaps(player_, kind_)) {
    while (true) {
      if (at_page_limit()) return;
      const MergeCounts counts = merge_page(gap.after_ms, gap.before_ms);
      const std::optional<std::int64_t> oldest = counts.oldest_end_ms;
      // Updated and skipped matches count too, because a full page of known matches can still have
      // older ones behind it.
      const std::size_t page = counts.added + counts.updated + counts.skipped;
      // For a gap from 1000 to 5000, a full page whose oldest match ended at 3000 leaves 1000 to
      // 3000 to ask for. An oldest of 1000 or less has bridged the gap; one of 5000 or more would
      // only repeat the same request.
      if (!oldest || *oldest <= gap.after_ms || *oldest >= gap.before_ms ||
          page < MatchArchive::kFullHistoryPage) {
        archive_.narrow_gap(player_, kind_, gap, std::nullopt);
        break;
      }
      archive_.narrow_gap(player_, kind_, gap, *oldest);
      gap.before_ms = *oldest;
    }
  }
}

void HistoryPager::walk_older() {
  std::optional<std::int64_t> oldest = archive_.oldest_end_ms(player_, kind_);
  // Without an archived match there is nothing to be older than.
  while (oldest && !at_page_limit()) {
    merge_page(0, *oldest);
    // Progress is judged by the archive, not by the page's counts: if the oldest match stays at
    // 3000 after asking for matches up to 3000, the walk ends instead of looping.
    const std::optional<std::int64_t> now = archive_.oldest_end_ms(player_, kind_);
    const bool older = now && *now < *oldest;
    oldest = now;
    if (!older) return;
  }
}

}  // namespace velmora::tool
