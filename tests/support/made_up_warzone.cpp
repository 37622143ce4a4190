/*
 * Makes Warzone match records as JSON and can wrap them in a history answer with totals. Matches
 * are built newest first: each one's start decides where the next, older one ends. For one match
 * the kind, length and place are rolled first, and the player's numbers are then derived from
 * them, so a better place brings longer survival and tends to bring more kills and score. All of
 * it draws from one sequence of dice, so the order of the calls is part of the result. The summary
 * is not rolled but added up from the finished matches.
 */
#include "tests/support/made_up_warzone.hpp"

#include <algorithm>
#include <array>
#include <boost/json/object.hpp>
#include <cmath>
#include <string_view>

#include "tests/support/dice.hpp"

namespace velmora::testing {
namespace {

namespace json = boost::json;

// The Warzone matches' dice differ from the multiplayer ones of the same seed.
constexpr std::uint32_t kDiceOffset = 98765;

// One kind of Warzone match: its mode and map, the team size and number of
// teams, how long it lasts, and how often it is played (weights add up to 100).
struct Kind {
  std::string_view mode;
  std::string_view map;
  // Used only for playerCount, which is this times the number of teams: 4 * 38 = 152 for quads.
  std::int64_t team_size;
  std::int64_t teams;
  std::int64_t minutes;
  std::int64_t weight;
  bool battle_royale;  // one life and the gulag; otherwise respawns
};

constexpr std::array<Kind, 6> kKinds = {{
    {"br_brquads", "mp_don", 4, 38, 24, 35, true},
    {"br_brtrios", "mp_don", 3, 50, 24, 20, true},
    {"br_brduos", "mp_don", 2, 75, 24, 15, true},
    {"br_brsolo", "mp_don", 1, 150, 22, 10, true},
    {"br_rebirth_rbrthquad", "mp_escape", 4, 11, 15, 15, false},
    {"br_dmz_plunquad", "mp_don", 4, 25, 30, 5, false},
}};

// Walks the table and takes each weight off the roll until the rest falls inside one. A roll of 60
// passes quads (25 left) and trios (5 left) and lands on duos, as 5 is below 15. The last return
// is reached only if the weights add up to less than 100. The reference points into the constant
// table, so it stays valid.
const Kind& roll_kind(Dice& dice) {
  std::int64_t roll = dice.below(100);
  for (const Kind& kind : kKinds) {
    if (roll < kind.weight) return kind;
    roll -= kind.weight;
  }
  return kKinds.front();
}

double two_places(double value) { return std::round(value * 100) / 100; }

json::object weapon(std::string_view name) {
  return {{"name", name},         {"label", nullptr}, {"imageLoadout", nullptr},
          {"imageIcon", nullptr}, {"variant", "0"},   {"attachments", json::array{}}};
}

json::array perks(std::initializer_list<std::string_view> names) {
  json::array list;
  for (std::string_view name : names) {
    list.push_back(json::object{{"name", name}, {"label", nullptr}, {"image", nullptr}});
  }
  return list;
}

// Only the pair of weapons is rolled, with a single draw; the perks and equipment are fixed.
json::object loadout(Dice& dice) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kWeapons = {{
      {"iw8_ar_mike4", "iw8_sn_kilo98"},
      {"iw8_ar_kilo433", "iw8_sm_mpapa7"},
      {"iw8_ar_falima", "iw8_sm_uzulu"},
      {"iw8_ar_scharlie", "iw8_sn_romeo700"},
  }};
  const auto& [primary, secondary] = kWeapons[static_cast<std::size_t>(dice.below(4))];
  return {{"primaryWeapon", weapon(primary)},
          {"secondaryWeapon", weapon(secondary)},
          {"perks", perks({"specialty_ghost", "specialty_overkill", "specialty_amped"})},
          {"extraPerks", perks({"specialty_null", "specialty_null", "specialty_null"})},
          {"killstreaks", json::array{}},
          {"tactical", json::object{{"name", "equip_smoke"}, {"label", nullptr}}},
          {"lethal", json::object{{"name", "equip_semtex"}, {"label", nullptr}}}};
}

// The player's numbers of one match that ended at `placement` among the kind's teams.
json::object player_stats(Dice& dice, const Kind& kind, std::int64_t placement,
                          std::int64_t duration_seconds) {
  // 1 for the winner, falling to 1 / teams for the last place; place 19 of 38 gives 1 - 18 / 38 =
  // 0.53.
  const double standing =
      1.0 - static_cast<double>(placement - 1) / static_cast<double>(kind.teams);
  // Seconds survived: the winner lasts the whole match, and place 19 of 38 about 919 seconds of
  // 1440. The minimum of 60 also keeps the divisor of scorePerMinute at one minute or more.
  const double alive =
      std::max(60.0, std::pow(standing, 0.7) * static_cast<double>(duration_seconds));
  const auto kills =
      static_cast<std::int64_t>(std::round(dice.unit() * 3 + standing * 7 * (0.6 + dice.unit())));
  std::int64_t deaths = 0;
  std::int64_t gulag_kills = 0;
  std::int64_t gulag_deaths = 0;
  if (kind.battle_royale) {
    // Out once (won back in the gulag or not), and out for good unless the team won.
    const bool to_gulag = placement > 1 || dice.unit() < 0.3;
    if (to_gulag) {
      deaths = 1;
      // A won gulag brings the player back: a loser then dies again, for two deaths, and a winner
      // stays at one. A lost gulag leaves one death, even for a winner, whose team can still
      // finish first.
      if (dice.unit() < 0.55) {
        gulag_kills = 1;
        deaths += placement > 1 ? 1 : 0;
      } else {
        gulag_deaths = 1;
      }
    }
  } else {
    deaths = 2 + dice.below(6);
  }
  // Damage follows kills and deaths, with a rolled part on top, so a match without kills can still
  // show some, and a player who never died has taken at least 250.
  const std::int64_t damage_done = kills * 210 + dice.below(900);
  const std::int64_t damage_taken = deaths * 260 + 250 + dice.below(700);
  // 100 for each kill and 25 for each team that placed worse, plus a roll: 5 kills at place 8 of
  // 38 make 500 + 750 = 1250 before it.
  const std::int64_t score = kills * 100 + (kind.teams - placement) * 25 + dice.below(1500);
  // The XP parts are rolled into variables first because each is both a field of its own and a
  // part of totalXp.
  const std::int64_t match_xp = 1000 + dice.below(3000);
  const std::int64_t medal_xp = dice.below(2000);
  const std::int64_t challenge_xp = dice.below(2000);
  // A braced list is evaluated from left to right, so the draws inside it happen in the order
  // written, and moving a field that rolls changes other numbers. Survival appears in two units:
  // teamSurvivalTime in milliseconds, timePlayed in seconds. The longest streak is capped by the
  // kills, and kdRatio divides by at least 1.
  return {{"kills", kills},
          {"medalXp", medal_xp},
          {"matchXp", match_xp},
          {"scoreXp", score},
          {"wallBangs", 0},
          {"score", score},
          {"totalXp", match_xp + score + medal_xp + challenge_xp},
          {"headshots",
           static_cast<std::int64_t>(std::round(static_cast<double>(kills) * dice.unit() * 0.35))},
          {"assists", dice.below(5)},
          {"challengeXp", challenge_xp},
          {"rank", 155},
          {"scorePerMinute", two_places(static_cast<double>(score) / (alive / 60))},
          {"distanceTraveled", two_places(alive * (300 + dice.unit() * 200))},
          {"teamSurvivalTime", static_cast<std::int64_t>(alive * 1000)},
          {"deaths", deaths},
          {"kdRatio", two_places(static_cast<double>(kills) /
                                 static_cast<double>(std::max<std::int64_t>(deaths, 1)))},
          {"objectiveBrCacheOpen", dice.below(12)},
          {"objectiveReviver", dice.below(3)},
          {"objectiveBrKioskBuy", dice.below(3)},
          {"gulagKills", gulag_kills},
          {"gulagDeaths", gulag_deaths},
          {"bonusXp", 0},
          {"timePlayed", static_cast<std::int64_t>(alive)},
          {"executions", 0},
          {"nearmisses", dice.below(40)},
          {"percentTimeMoving", two_places(60 + dice.unit() * 30)},
          {"miscXp", 0},
          {"longestStreak", std::min(kills, dice.below(5))},
          {"teamPlacement", placement},
          {"damageDone", damage_done},
          {"damageTaken", damage_taken}};
}

// Rolls kind, duration and place before the loadout, the player and the stats, since the later
// steps need the earlier values. The place is raised to at least 1 because a draw of 0 would give
// place 0.
json::object match(Dice& dice, std::size_t index, std::uint32_t seed, std::int64_t end,
                   const std::string& username) {
  const Kind& kind = roll_kind(dice);
  // Up to two minutes either side of the kind's length: 24 minutes become 1320 to 1559 seconds.
  const std::int64_t duration = kind.minutes * 60 - 120 + dice.below(240);
  // Mostly out early, now and then a win.
  const auto placement = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(
             std::ceil(static_cast<double>(kind.teams) * std::pow(dice.unit(), 1.6))));
  // Rolled once and copied into both "loadout" and "loadouts", so the two agree.
  json::object chosen = loadout(dice);
  json::object player{{"team", "team_" + std::to_string(1 + dice.below(kind.teams))},
                      {"rank", 155},
                      {"awards", json::object{}},
                      {"username", username},
                      {"uno", "8371927461028374651"},
                      {"clantag", "VLM"},
                      {"brMissionStats", json::object{{"missionsComplete", dice.below(3)},
                                                      {"totalMissionXpEarned", dice.below(4000)},
                                                      {"totalMissionWeaponXpEarned", 0},
                                                      {"missionStatsByType", json::object{}}}},
                      {"loadout", json::array{chosen}},
                      {"loadouts", json::array{chosen}}};
  json::object stats = player_stats(dice, kind, placement, duration);
  // The start is counted back from the end, both in seconds, while "duration" is in milliseconds.
  // Ids step by 7919 within ten million per seed, so indices up to 1262 stay below the next seed's
  // range.
  return {{"utcStartSeconds", end - duration},
          {"utcEndSeconds", end},
          {"map", kind.map},
          {"mode", kind.mode},
          {"matchID",
           std::to_string(5'200'000'000'000'000'000ULL + seed * 10'000'000ULL + index * 7'919ULL)},
          {"duration", duration * 1000},
          {"playlistName", nullptr},
          {"version", 1},
          {"gameType", "wz"},
          {"playerCount", kind.team_size * kind.teams},
          {"playerStats", std::move(stats)},
          {"player", std::move(player)},
          {"teamCount", kind.teams},
          {"rankedTeams", nullptr},
          {"draw", false},
          {"privateMatch", false}};
}

// Adds one match's numbers to a summary entry.
void add_to(json::object& entry, const json::object& stats) {
  for (const char* key : {"kills", "deaths", "damageDone", "damageTaken", "timePlayed"}) {
    // The entry must come from empty_entry: the subscript would insert a missing key as null, and
    // to_number throws on null.
    entry[key] = entry[key].to_number<std::int64_t>() + stats.at(key).to_number<std::int64_t>();
  }
  const std::int64_t placement = stats.at("teamPlacement").to_number<std::int64_t>();
  entry["matchesPlayed"] = entry["matchesPlayed"].to_number<std::int64_t>() + 1;
  // The counts include one another: a win also counts in topFive and topTen, while place 7 counts
  // in topTen alone.
  entry["wins"] = entry["wins"].to_number<std::int64_t>() + (placement == 1 ? 1 : 0);
  entry["topFive"] = entry["topFive"].to_number<std::int64_t>() + (placement <= 5 ? 1 : 0);
  entry["topTen"] = entry["topTen"].to_number<std::int64_t>() + (placement <= 10 ? 1 : 0);
  const auto deaths = entry["deaths"].to_number<std::int64_t>();
  // Computed from the totals after they have grown, not as a mean of the matches' ratios: 10 kills
  // with 1 death and 0 kills with 4 give 10 / 5 = 2, not 5.
  entry["kdRatio"] = two_places(static_cast<double>(entry["kills"].to_number<std::int64_t>()) /
                                static_cast<double>(std::max<std::int64_t>(deaths, 1)));
}

// Starts every counter at zero so that add_to has numbers to read. For an empty history the "all"
// entry stays like this.
json::object empty_entry() {
  json::object entry;
  for (const char* key : {"kills", "deaths", "damageDone", "damageTaken", "timePlayed",
                          "matchesPlayed", "wins", "topFive", "topTen"}) {
    entry[key] = 0;
  }
  entry["kdRatio"] = 0.0;
  return entry;
}

}  // namespace

// Index 0 is the newest match, and the index also goes into the id, so within one call older
// matches have higher ids.
json::array made_up_warzone_matches(std::size_t count, std::int64_t last_end,
                                    const std::string& username, std::uint32_t seed) {
  Dice dice = Dice::congruential(seed, kDiceOffset);
  json::array matches;
  std::int64_t end = last_end;
  for (std::size_t i = 0; i < count; ++i) {
    json::object made = match(dice, i, seed, end, username);
    // The one before ended a few minutes before this one began, or a day or two
    // earlier when a session begins here.
    const std::int64_t start = made.at("utcStartSeconds").to_number<std::int64_t>();
    // The gap is 90 to 389 seconds within a session, or 18 to 48 hours between sessions. It is
    // always positive, which keeps matches from overlapping.
    end = start - (dice.unit() < 0.25 ? 18 * 3600 + dice.below(30 * 3600) : 90 + dice.below(300));
    matches.push_back(std::move(made));
  }
  return matches;
}

// Takes the array by value so that it can be read for the summary first and then moved into the
// answer. A mode gets its entry with its first match, so modes without matches don't appear.
json::value warzone_history_record(json::array matches) {
  json::object summary{{"all", empty_entry()}};
  for (const json::value& played : matches) {
    const json::object& stats = played.at("playerStats").as_object();
    // Looked up again for every match: inserting a new mode below can move the object's storage,
    // which would leave a kept reference dangling.
    add_to(summary["all"].as_object(), stats);
    const json::string_view mode = played.at("mode").as_string();
    if (!summary.contains(mode)) summary[mode] = empty_entry();
    add_to(summary[mode].as_object(), stats);
  }
  return json::object{
      {"status", "success"},
      {"data", json::object{{"summary", std::move(summary)}, {"matches", std::move(matches)}}}};
}

}  // namespace velmora::testing
