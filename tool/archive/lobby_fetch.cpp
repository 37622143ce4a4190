#include "tool/archive/lobby_fetch.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tool/fetch/request_batch.hpp"

namespace velmora::tool {
namespace {

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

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

// One round: the requests of `ids`, each outcome kept. Returns the ids whose
// request never ended (after a failure the batch starts no more), for the
// next round, and whether the round kept no answer at all while a request failed.
using MatchRequest = std::pair<std::string, std::uint64_t>;

struct RoundResult {
  std::vector<MatchRequest> not_asked;
  bool all_failed = false;
  std::string failure;
};

RoundResult run_round(velmora::GameDataCommons& title, velmora::platforms platform,
                      MatchArchive& archive, const HistoryKind& kind,
                      const std::vector<MatchRequest>& round, const LobbyOptions& options,
                      LobbyTally& tally) {
  std::vector<PendingRequest> requests;
  for (const auto& [id, number] : round) {
    requests.push_back({"lobby " + id, [&title, platform, number = number] {
                          return title.matchInfoAsync(platform, number);
                        }});
  }
  const std::vector<RequestOutcome> outcomes =
      run_request_batch(std::move(requests), options.parallel_requests, {}, options.rate_limits);
  RoundResult result;
  bool answered = false;
  const std::int64_t now = options.now ? options.now() : seconds_now();
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const std::string& id = round[i].first;
    const RequestOutcome& outcome = outcomes[i];
    if (!outcome.ended()) {
      result.not_asked.push_back(round[i]);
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
                   MatchArchive& archive, const HistoryKind& kind,
                   const std::vector<std::string>& match_ids, const LobbyOptions& options,
                   LobbyTally& tally) {
  std::vector<MatchRequest> queue;
  const std::int64_t now = options.now ? options.now() : seconds_now();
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
  std::size_t next = 0;
  bool first = true;
  while (next < queue.size()) {
    if (!first && options.pause.count() > 0) std::this_thread::sleep_for(options.pause);
    first = false;
    const std::size_t end = std::min(queue.size(), next + kLobbyRound);
    const std::vector<MatchRequest> round(queue.begin() + next, queue.begin() + end);
    if (options.progress != nullptr) {
      options.progress->step("Fetching lobbies " + std::to_string(tally.asked + 1) + " to " +
                             std::to_string(tally.asked + round.size()));
    }
    const RoundResult result = run_round(title, platform, archive, kind, round, options, tally);
    // What the round did not ask for goes first in the next one.
    next = end - result.not_asked.size();
    std::copy(result.not_asked.begin(), result.not_asked.end(), queue.begin() + next);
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
