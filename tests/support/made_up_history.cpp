/*
 * Builds match histories from ids and a player's name alone, so equal arguments give equal JSON on
 * every run. api_match makes one match, made_up_history collects a range of them, history_record
 * wraps the list as a success answer, and made_up_history_text serializes the result.
 */
#include "tests/support/made_up_history.hpp"

#include <boost/json/serialize.hpp>
#include <utility>

namespace velmora::testing {

namespace json = boost::json;

// Match 31, for example, ends at 1,600,111,600, has 1 kill (31 % 30) and a score of 2031, and is a
// loss because the id is odd.
json::object api_match(std::int64_t id, const std::string& username, const std::string& account) {
  const std::int64_t end = made_up_match_end(id);
  json::object stats{
      {"kills", id % 30},        {"deaths", 10},     {"kdRatio", 1.5},     {"score", 2000 + id},
      {"scorePerMinute", 250.5}, {"accuracy", 0.25}, {"damageDone", 3000}, {"damageTaken", 2500},
      {"headshots", 4},          {"assists", 3},     {"timePlayed", 600},  {"medalXp", 100}};
  json::object player{{"username", username}};
  if (!account.empty()) player["uno"] = account;
  return json::object{{"utcStartSeconds", end - 600},
                      {"utcEndSeconds", end},
                      {"map", "mp_crash"},
                      {"mode", "war"},
                      {"matchID", std::to_string(id)},
                      {"result", id % 2 == 0 ? "win" : "loss"},
                      {"playerStats", std::move(stats)},
                      {"player", std::move(player)}};
}

json::value history_record(json::array matches) {
  return json::object{{"status", "success"},
                      {"data", {{"summary", json::object{}}, {"matches", std::move(matches)}}}};
}

json::value made_up_history(std::int64_t first, std::int64_t last, const std::string& username,
                            const std::string& account) {
  json::array matches;
  // The ids are signed, so the countdown also ends when first is 0. A range of 1 to 3 gives the
  // matches 3, 2, 1.
  for (std::int64_t id = last; id >= first; --id) {
    matches.push_back(api_match(id, username, account));
  }
  return history_record(std::move(matches));
}

std::string made_up_history_text(std::int64_t first, std::int64_t last, const std::string& username,
                                 const std::string& account) {
  return json::serialize(made_up_history(first, last, username, account));
}

}  // namespace velmora::testing
