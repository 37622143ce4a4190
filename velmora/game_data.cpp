/*
 * Offers each game-data request in two forms: an awaitable one that fills in the title from
 * game(), and where needed the mode from type(), before it awaits the matching Req coroutine, and
 * a blocking one that passes that awaitable to run_to_completion. The blocking methods hold no
 * request logic of their own, so a change to an Async method reaches both forms.
 */
#include "velmora/game_data.hpp"

namespace velmora {

using boost::asio::awaitable;
namespace json = boost::json;

// The body starts only when the awaitable is awaited, and game() and type() are called then, so
// the object must outlive the awaitable. The gamertag is taken by value to live in the coroutine
// frame; a reference could dangle by that time.
awaitable<json::value> GameDataCommons::fullDataAsync(platforms platform, std::string gamertag) {
  co_return co_await fullDataReq(std::string(game()), platform, std::move(gamertag),
                                 std::string(type()));
}

json::value GameDataCommons::fullData(platforms platform, std::string gamertag) {
  return run_to_completion(fullDataAsync(platform, std::move(gamertag)));
}

awaitable<json::value> GameDataCommons::combatHistoryAsync(platforms platform,
                                                           std::string gamertag) {
  // Without dates both bounds are 0, so combatHistoryWithDateAsync called with 0 and 0 makes the
  // same request.
  co_return co_await combatHistoryReq(std::string(game()), platform, std::move(gamertag),
                                      std::string(type()), 0, 0);
}

json::value GameDataCommons::combatHistory(platforms platform, std::string gamertag) {
  return run_to_completion(combatHistoryAsync(platform, std::move(gamertag)));
}

awaitable<json::value> GameDataCommons::combatHistoryWithDateAsync(platforms platform,
                                                                   std::string gamertag,
                                                                   std::int64_t start,
                                                                   std::int64_t end) {
  // The bounds go on as given, start first; both have the same type, so the compiler does not
  // notice swapped arguments.
  co_return co_await combatHistoryReq(std::string(game()), platform, std::move(gamertag),
                                      std::string(type()), start, end);
}

json::value GameDataCommons::combatHistoryWithDate(platforms platform, std::string gamertag,
                                                   std::int64_t start, std::int64_t end) {
  return run_to_completion(combatHistoryWithDateAsync(platform, std::move(gamertag), start, end));
}

awaitable<json::value> GameDataCommons::breakdownAsync(platforms platform, std::string gamertag) {
  // Uses the same pair of zeros for "no dates" as combatHistoryAsync.
  co_return co_await breakdownReq(std::string(game()), platform, std::move(gamertag),
                                  std::string(type()), 0, 0);
}

json::value GameDataCommons::breakdown(platforms platform, std::string gamertag) {
  return run_to_completion(breakdownAsync(platform, std::move(gamertag)));
}

awaitable<json::value> GameDataCommons::breakdownWithDateAsync(platforms platform,
                                                               std::string gamertag,
                                                               std::int64_t start,
                                                               std::int64_t end) {
  co_return co_await breakdownReq(std::string(game()), platform, std::move(gamertag),
                                  std::string(type()), start, end);
}

json::value GameDataCommons::breakdownWithDate(platforms platform, std::string gamertag,
                                               std::int64_t start, std::int64_t end) {
  return run_to_completion(breakdownWithDateAsync(platform, std::move(gamertag), start, end));
}

// A match is looked up by its id, without a gamertag. The id is unsigned, so a signed -1 would
// arrive as 18446744073709551615.
awaitable<json::value> GameDataCommons::matchInfoAsync(platforms platform, std::uint64_t matchId) {
  co_return co_await matchInfoReq(std::string(game()), platform, std::string(type()), matchId);
}

json::value GameDataCommons::matchInfo(platforms platform, std::uint64_t matchId) {
  return run_to_completion(matchInfoAsync(platform, matchId));
}

// type() is not passed on, so objects that differ only in their type() send the same request.
awaitable<json::value> GameDataCommons::seasonLootAsync(platforms platform, std::string gamertag) {
  co_return co_await seasonLootReq(std::string(game()), platform, std::move(gamertag));
}

json::value GameDataCommons::seasonLoot(platforms platform, std::string gamertag) {
  return run_to_completion(seasonLootAsync(platform, std::move(gamertag)));
}

// Depends on title and platform alone, neither on a player nor on type().
awaitable<json::value> GameDataCommons::mapListAsync(platforms platform) {
  co_return co_await mapListReq(std::string(game()), platform);
}

json::value GameDataCommons::mapList(platforms platform) {
  return run_to_completion(mapListAsync(platform));
}

}  // namespace velmora
