#include "tool/archive/lobby_fetch.hpp"

#include <algorithm>
#include <boost/json/object.hpp>
#include <charconv>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tool/cli/epoch_seconds.hpp"
#include "tool/fetch/page_pace.hpp"
#include "tool/fetch/request_batch.hpp"

namespace velmora::tool {
namespace {

// The whole number a match id is, if it is one.
std::optional<std::uint64_t> whole_number(std::string_view id) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  if (error != std::errc{} || end != id.data() + id.size() || id.empty()) return std::nullopt;
  return number;
}

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return std::string("the request failed: ") + error.what();
  } catch (...) {
    return "the request failed";
  }
}

// A match's id, as archived and as the request takes it.
using MatchRequest = std::pair<std::string, std::uint64_t>;

// The hookup a round's batch listens on, which also tells `pace` of every
// wait: the rounds slow down as the pages of a walk do.
RateLimitHookup also_telling(const RateLimitHookup& hookup, PagePace& pace) {
  if (!hookup) return {};
  return [&hookup, &pace](velmora::RateLimitObserver listener) {
    if (!listener) {
      hookup({});
      return;
    }
    hookup([listener = std::move(listener), &pace](const velmora::RateLimitWait& wait) {
      pace.rate_limit_waited(wait);
      listener(wait);
    });
  };
}

// What one round left to the next: the requests that never ended (after a
// failure the batch starts no more), those refused for the rate, and whether
// it kept no answer at all while a request failed.
struct RoundResult {
  std::vector<MatchRequest> not_asked;
  // Lobbies refused with 429 Too Many Requests after the library's waits.
  std::vector<MatchRequest> refused_for_rate;
  // One such refusal, for the pace.
  std::optional<boost::json::value> rate_refusal;
  bool all_failed = false;
  std::string failure;
};

// One round: the requests of `round` in one batch, each outcome kept.
RoundResult run_round(velmora::GameDataCommons& title, velmora::platforms platform,
                      ArchiveStore& archive, const HistoryKind& kind,
                      const std::vector<MatchRequest>& round, const LobbyOptions& options,
                      RequestBatches& batches, PagePace& pace, LobbyTally& tally) {
  std::vector<PendingRequest> requests;
  for (const auto& [id, number] : round) {
    requests.push_back({"lobby " + id, [&title, platform, number = number] {
                          return title.matchInfoAsync(platform, number);
                        }});
  }
  const RateLimitHookup rate_limits = also_telling(options.rate_limits, pace);
  const std::vector<RequestOutcome> outcomes =
      batches.run(std::move(requests), options.parallel_requests, {}, rate_limits);
  RoundResult result;
  bool answered = false;
  const std::int64_t now = options.now ? options.now() : epoch_seconds_now();
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const std::string& id = round[i].first;
    const RequestOutcome& outcome = outcomes[i];
    if (!outcome.ended()) {
      result.not_asked.push_back(round[i]);
      continue;
    }
    if (outcome.answer && is_too_many_requests(*outcome.answer)) {
      result.refused_for_rate.push_back(round[i]);
      if (!result.rate_refusal) result.rate_refusal = *outcome.answer;
      continue;
    }
    ++tally.asked;
    std::optional<std::string> missing;
    if (outcome.answer) {
      answered = true;
      missing = archive.add_lobby(kind, id, now, *outcome.answer);
    } else {
      missing = outcome.refused ? std::string("the title offers no lobbies")
                                : failure_text(outcome.failure);
      if (outcome.failure) result.failure = *missing;
      archive.add_missing_lobby(kind, id, now, *missing);
    }
    ++(missing ? tally.missing : tally.kept);
  }
  result.all_failed = !answered && !result.failure.empty();
  return result;
}

}  // namespace

void fetch_lobbies(velmora::GameDataCommons& title, velmora::platforms platform,
                   ArchiveStore& archive, const HistoryKind& kind,
                   const std::vector<std::string>& match_ids, const LobbyOptions& options,
                   LobbyTally& tally) {
  std::vector<MatchRequest> queue;
  const std::int64_t now = options.now ? options.now() : epoch_seconds_now();
  for (const std::string& id : match_ids) {
    // A match another player's history holds may have its lobby already.
    if (archive.has_lobby(kind, id)) continue;
    if (const std::optional<std::uint64_t> number = whole_number(id)) {
      queue.emplace_back(id, *number);
    } else {
      archive.add_missing_lobby(kind, id, now, "the match id is no whole number");
      ++tally.missing;
    }
  }
  PagePace pace(options.pause);
  // One round keeps every request of the limit busy to its last wave.
  const std::size_t limit = std::max<std::size_t>(options.parallel_requests, 1);
  const std::size_t round_size = (kLobbyRound + limit - 1) / limit * limit;
  RequestBatches batches;
  // How often each lobby met 429 Too Many Requests after the library's waits.
  std::map<std::string, int> rate_refusals;
  std::size_t next = 0;
  while (next < queue.size()) {
    std::this_thread::sleep_for(pace.wait_before_next());
    const std::size_t end = std::min(queue.size(), next + round_size);
    const std::vector<MatchRequest> round(queue.begin() + next, queue.begin() + end);
    if (options.progress != nullptr) {
      options.progress->step("Fetching lobbies " + std::to_string(tally.asked + 1) + " to " +
                             std::to_string(tally.asked + round.size()));
    }
    const RoundResult result =
        run_round(title, platform, archive, kind, round, options, batches, pace, tally);
    // What the round did not ask for goes first in the next one.
    next = end - result.not_asked.size();
    std::copy(result.not_asked.begin(), result.not_asked.end(), queue.begin() + next);
    // A lobby refused for the rate is asked again after the others, a few times at most.
    for (const MatchRequest& refused : result.refused_for_rate) {
      if (++rate_refusals[refused.first] < kMaxPageAttempts) {
        queue.push_back(refused);
        continue;
      }
      ++tally.asked;
      ++tally.missing;
      archive.add_missing_lobby(kind, refused.first,
                                options.now ? options.now() : epoch_seconds_now(),
                                "the API refused it for too many requests");
    }
    // The rounds slow down after a refusal, as a walk's pages do.
    const boost::json::value success = boost::json::object{{"status", "success"}};
    if (pace.answered(result.rate_refusal.value_or(success)) == PageVerdict::kAskAgain &&
        options.progress != nullptr) {
      options.progress->line("The server asks to slow down: " + pace.pause_text());
    }
    if (options.on_round) options.on_round(tally);
    if (result.all_failed) {
      tally.stopped = result.failure;
      return;
    }
  }
}

std::string kept_lobbies_note(const LobbyTally& tally, const std::filesystem::path& archive_file) {
  return "Stopped: " + std::to_string(tally.kept) + (tally.kept == 1 ? " lobby" : " lobbies") +
         " kept in " + archive_file.string() + ".";
}

}  // namespace velmora::tool
