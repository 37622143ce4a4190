/*
 * Makes two match histories out of a short sample, the sample player's and a friend's, along with
 * the friend's statistics, Warzone matches and pages of a history. made_up_play checks the sample,
 * groups it into sessions and walks the days from oldest to newest. For each night PlayWriter sets
 * up Frames, the facts both players share, then draws each player's figures and writes them over a
 * copy of a sample match. The writer carries its dice, the used ids and the matches so far from
 * night to night, so the order of the nights is part of the result and the histories are taken at
 * the end. Frames and writer point into the sample, which must outlive them.
 */
#include "tests/demo/demo_play.hpp"

#include <algorithm>
#include <array>
#include <boost/json/object.hpp>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/dice.hpp"
#include "tests/support/made_up_warzone.hpp"

namespace velmora::demo {
namespace {

namespace json = boost::json;

// Days are counted in UTC from 1970-01-01, without regard to local time.
constexpr std::int64_t kDay = 86400;

// The demo's own dice: splitmix64, seeded per purpose below.
using velmora::testing::Dice;

// A straight line from early (progress 0) to late (progress 1): a weight going from 30 to 14 is 22
// halfway.
double between_weeks(double early, double late, double progress) {
  return early + (late - early) * progress;
}

// Rounds to the given number of decimals, halves away from zero: 0.18567 with 4 decimals becomes
// 0.1857.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::int64_t whole_number(double value) { return static_cast<std::int64_t>(std::round(value)); }

// One mode's habits: how often it is picked, how long it lasts and what its scores look like.
// session_frames uses it for times and results, player_stats for the figures.
struct ModeRule {
  std::string_view mode;
  // How often the sample player picks it in the first and the last week, and the friend.
  double early, late, friend_weight;
  // Seconds a match lasts.
  int shortest, longest;
  // Kills and deaths per minute at a K/D of 1 on an ordinary map.
  double action;
  // A death per round at most (0: no such limit).
  int most_deaths;
  // Score per minute from the objective, and what a winning team reaches.
  double objective;
  // The winners get exactly this score, and the losers' range is worked out from it.
  int winning_score;
};

// Each of the three weight columns adds up to 100, so the weights can be read as percentages. The
// first row also serves modes that are not listed.
constexpr std::array<ModeRule, 8> kModes{{
    {"war", 30, 14, 18, 540, 640, 5.6, 0, 0, 75},
    {"dom", 22, 18, 20, 620, 800, 4.6, 0, 60, 200},
    {"conf", 16, 12, 14, 540, 650, 5.4, 0, 30, 65},
    {"hq", 10, 10, 18, 620, 780, 4.4, 0, 70, 200},
    {"koth", 10, 10, 16, 600, 720, 4.8, 0, 70, 250},
    {"cyber", 5, 18, 8, 650, 900, 3.8, 0, 40, 4},
    {"sd", 4, 11, 4, 650, 950, 1.4, 11, 25, 6},
    {"arena", 3, 7, 2, 360, 540, 2.4, 11, 30, 6},
}};

// A mode that is not in the table is treated as "war". This can happen with the sample's matches,
// whose modes come from outside the table.
const ModeRule& mode_rule(std::string_view mode) {
  for (const ModeRule& rule : kModes) {
    if (rule.mode == mode) return rule;
  }
  return kModes[0];
}

struct MapRule {
  std::string_view map;
  double weight;
  // How much more fighting than on an ordinary map.
  double action;
};

// The weights matter only in relation to each other: they add up to 28.7, so mp_crash comes up in
// about 10% of the picks.
constexpr std::array<MapRule, 18> kMaps{{
    {"mp_crash", 3, 1.0},
    {"mp_hardhat", 3, 1.1},
    {"mp_vacant", 3, 1.05},
    {"mp_backlot", 2, 1.0},
    {"mp_rust", 2, 1.35},
    {"mp_shipment", 1.5, 1.7},
    {"mp_m_speed", 2, 1.25},
    {"mp_m_stack", 1.5, 1.2},
    {"mp_raid", 1.5, 0.95},
    {"mp_petrograd", 1.5, 0.95},
    {"mp_hackney_am", 1, 0.9},
    {"mp_piccadilly", 1, 0.85},
    {"mp_runner", 1, 0.95},
    {"mp_cave_am", 1, 0.9},
    {"mp_emporium", 1, 0.9},
    {"mp_euphrates", 1, 0.8},
    {"mp_aniyah", 0.7, 0.8},
    {"mp_spear", 1, 0.9},
}};

// Equal weights, so each of the five is as likely as the others.
constexpr std::array<MapRule, 5> kArenaMaps{{{"mp_m_pine", 1, 1.0},
                                             {"mp_m_king", 1, 1.0},
                                             {"mp_m_hill", 1, 1.0},
                                             {"mp_m_speedball", 1, 1.0},
                                             {"mp_m_showers", 1, 1.0}}};

// Looks in kMaps alone; the arena maps and maps not listed count as ordinary, 1.0.
double map_action(std::string_view map) {
  for (const MapRule& rule : kMaps) {
    if (rule.map == map) return rule.action;
  }
  return 1.0;
}

// The weights are gathered in the order of `maps`, so the index drawn can be used on both.
std::string_view pick_map(Dice& dice, std::span<const MapRule> maps) {
  std::vector<double> weights;
  for (const MapRule& rule : maps) weights.push_back(rule.weight);
  return maps[dice.choose(weights)].map;
}

// A primary weapon, how often it is the weapon of the night in the first,
// middle and last weeks, and how well its player does with it.
struct WeaponPlan {
  std::string_view weapon;
  // Weights, not shares. night_kit moves from early to middle in the first half of the weeks and
  // from middle to late in the second.
  double early, middle, late;
  double kd;
};

// The sample player starts with an M4 and an MP5, moves to the Kilo and the
// AUG, and ends with the Kilo and the P90.
constexpr std::array<WeaponPlan, 8> kPlayerWeapons{{
    {"iw8_ar_mike4", 5, 1, 0.5, 0.95},
    {"iw8_sm_mpapa5", 4, 2, 0.5, 1.0},
    {"iw8_ar_tango21", 2, 1, 0.5, 0.93},
    {"iw8_ar_kilo433", 0.5, 5, 4, 1.05},
    {"iw8_sm_augolf", 0.5, 3, 1.5, 1.0},
    {"iw8_sn_sbeta", 0, 1, 1, 0.9},
    {"iw8_sm_papa90", 0, 0.5, 4, 1.08},
    {"iw8_lm_kilo121", 0, 0.5, 2, 1.0},
}};

// friend_factors raises the same five weapons, so the friend's matches and statistics favour the
// same ones; a change here calls for one there.
constexpr std::array<WeaponPlan, 5> kFriendWeapons{{
    {"iw8_ar_akilo47", 4, 4, 3, 1.05},
    {"iw8_ar_falima", 2, 1, 1, 0.95},
    {"iw8_sm_uzulu", 3, 2, 2, 1.0},
    {"iw8_sh_romeo870", 1, 1, 1, 0.92},
    {"iw8_ar_mcharlie", 0, 1, 3, 1.03},
}};

// Hits per shot compared with an assault rifle's.
double weapon_accuracy(std::string_view weapon) {
  // The class is told by the name's prefix. Rifles and submachine guns fall through to 1.0.
  if (weapon.starts_with("iw8_sn_")) return 1.3;
  if (weapon.starts_with("iw8_sh_")) return 1.25;
  if (weapon.starts_with("iw8_lm_")) return 0.85;
  return 1.0;
}

// How a player plays over the eight weeks (first day, last day).
struct Profile {
  // Each pair holds the value on the first and on the last day; player_stats and session_frames
  // take the value between them by the night's progress.
  double kd_early, kd_late;
  double accuracy_early, accuracy_late;
  double headshots_early, headshots_late;
  double wins_early, wins_late;
  std::span<const WeaponPlan> weapons;
  // Weights of the modes the player picks on their own.
  bool sample_player;
};

// The player improves clearly over the weeks, with a K/D from 0.78 to 1.2 and wins from 40% to
// 56%, while the friend stays nearly level.
const Profile kPlayerProfile{0.78, 1.2, 0.165, 0.205, 0.12, 0.19, 0.40, 0.56, kPlayerWeapons, true};
const Profile kFriendProfile{1.0, 1.1, 0.19, 0.2, 0.17, 0.18, 0.47, 0.52, kFriendWeapons, false};

// The player's taste shifts with progress, "sd" from 4 through 7.5 halfway to 11; the friend's
// weights stay the same throughout.
std::string_view pick_mode(Dice& dice, const Profile& profile, double progress) {
  std::vector<double> weights;
  for (const ModeRule& rule : kModes) {
    weights.push_back(profile.sample_player ? between_weeks(rule.early, rule.late, progress)
                                            : rule.friend_weight);
  }
  return kModes[dice.choose(weights)].mode;
}

// How the night goes: bad nights, off nights, ordinary and good ones.
double night_form(Dice& dice, bool steady) {
  // One roll picks the kind of night and a second draw the exact value. The player has 18% bad,
  // 20% off, 44% ordinary and 18% good nights; a steady player has 10%, 20%, 58% and 12%.
  const double roll = dice.unit();
  if (roll < (steady ? 0.1 : 0.18)) return dice.between(0.66, 0.8);
  if (roll < (steady ? 0.3 : 0.38)) return dice.between(0.84, 0.95);
  if (roll < (steady ? 0.88 : 0.82)) return dice.between(0.96, 1.08);
  return dice.between(1.14, 1.38);
}

// The weapons of a night: a main one and a spare for some matches.
struct Kit {
  // Both views point to names in the constant weapon tables, so a Kit can be copied freely. An
  // empty spare means there is none.
  std::string_view main;
  std::string_view spare;
};

Kit night_kit(Dice& dice, const Profile& profile, double progress) {
  std::vector<double> weights;
  for (const WeaponPlan& plan : profile.weapons) {
    // Each half of the weeks is stretched to 0 to 1. At progress 0.25 the iw8_ar_kilo433 lies
    // midway between 0.5 and 5, at 2.75; at 0.5 both formulas would give the middle weight.
    weights.push_back(progress < 0.5 ? between_weeks(plan.early, plan.middle, progress * 2)
                                     : between_weeks(plan.middle, plan.late, progress * 2 - 1));
  }
  const std::size_t main = dice.choose(weights);
  // With its weight at 0 the main weapon is out of the second draw. Should the same index still
  // come back, the kit has no spare.
  weights[main] = 0;
  const std::size_t spare = dice.choose(weights);
  return {profile.weapons[main].weapon,
          spare == main ? std::string_view() : profile.weapons[spare].weapon};
}

double weapon_kd(const Profile& profile, std::string_view weapon) {
  for (const WeaponPlan& plan : profile.weapons) {
    if (plan.weapon == weapon) return plan.kd;
  }
  return 1.0;
}

// The sample's loadouts by primary weapon; a weapon the sample never used
// gets a loadout of its class with that weapon put in.
class Armoury {
 public:
  // Keeps a copy of the first loadout found for each primary weapon; later ones with the same
  // weapon are skipped.
  explicit Armoury(const json::array& sample) {
    for (const json::value& match : sample) {
      const json::value* loadouts = match.at("player").as_object().if_contains("loadouts");
      if (loadouts == nullptr || !loadouts->is_array()) continue;
      for (const json::value& loadout : loadouts->as_array()) {
        const json::value* primary = loadout.as_object().if_contains("primaryWeapon");
        const json::string* name = primary != nullptr ? primary->at("name").if_string() : nullptr;
        if (name == nullptr || find(*name) != nullptr) continue;
        loadouts_.emplace_back(std::string(*name), loadout.as_object());
      }
    }
    // From here on at least one loadout is stored, which loadout() needs for its fallback.
    if (loadouts_.empty()) throw std::invalid_argument("the sample's matches have no loadouts");
  }

  // Gives the sample's own loadout for the weapon if there is one. Otherwise it copies one whose
  // weapon has the same first seven characters, as "iw8_ar_akilo47" and "iw8_ar_mike4" share
  // "iw8_ar_", or failing that the first one stored.
  json::object loadout(std::string_view weapon) const {
    if (const json::object* known = find(weapon)) return *known;
    const json::object* like = &loadouts_.front().second;
    for (const auto& [name, loadout] : loadouts_) {
      if (name.substr(0, 7) == weapon.substr(0, 7)) {
        like = &loadout;
        break;
      }
    }
    // A copy, so that the stored loadout keeps its own weapon. Apart from name and variant, the
    // primary weapon's members stay those of the model.
    json::object made = *like;
    json::object& primary = made["primaryWeapon"].as_object();
    primary["name"] = weapon;
    primary["variant"] = "0";
    return made;
  }

 private:
  const json::object* find(std::string_view weapon) const {
    for (const auto& [name, loadout] : loadouts_) {
      if (name == weapon) return &loadout;
    }
    return nullptr;
  }

  std::vector<std::pair<std::string, json::object>> loadouts_;
};

// Match ids: 20 digits like the API's, growing with the start, never twice.
class MatchIds {
 public:
  // The sample's ids count as used from the start, so a made-up match can never take one of them.
  explicit MatchIds(const json::array& sample) {
    for (const json::value& match : sample)
      used_.insert(std::string(match.at("matchID").as_string()));
  }

  std::string next(std::int64_t start) {
    // Each second of start time has 1000 ids of its own: a start of 1600000000 gives
    // 11760001600000000000 plus up to 999. The sum fits in 64 unsigned bits.
    std::uint64_t id = 11760000000000000000ull + static_cast<std::uint64_t>(start) * 1000 +
                       static_cast<std::uint64_t>(dice_.whole(0, 999));
    while (!used_.insert(std::to_string(id)).second) ++id;
    return std::to_string(id);
  }

 private:
  Dice dice_ = Dice::splitmix(0x1D5u);
  std::set<std::string> used_;
};

// What two players in one match share.
struct Frame {
  std::string id;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string mode;
  std::string map;
  // The team of the sample player or, on a night alone, of the friend. In a shared match both are
  // on it, so `won` holds for both.
  std::string team;
  bool won = false;
  // Scores from this team's point of view; match_json turns them into those of team 1 and team 2.
  // They stay 0 for a match of the sample, where they are not used.
  std::int64_t own_score = 0;
  std::int64_t other_score = 0;
  // The match whose other members a made-up match copies; a match of the
  // sample is copied whole, with only the player's part replaced.
  const json::object* base = nullptr;
  bool from_sample = false;
  // The match's place in its session, 0 for the first.
  std::size_t position = 0;
};

// The first match of a night is a warm-up, played worse than the rest.
constexpr double kWarmUpForm = 0.75;

// Who plays: the name and account in the matches, and their rank.
struct Player {
  std::string username;
  std::string account;
  std::int64_t rank = 0;
  // player_stats dereferences this without a check, so it must be set. PlayWriter points it at one
  // of the two constant profiles.
  const Profile* profile = nullptr;
};

// One player's night: how far into the eight weeks, their form and weapons.
struct Night {
  // 0 on the first made-up day and 1 on the last one, as well as for the days of the sample.
  double progress = 0;
  double form = 1;
  Kit kit;
};

json::array match_loadouts(Dice& dice, const Armoury& armoury, const Kit& kit) {
  // The main weapon's loadout comes first, because add() reads the weapon the figures are made for
  // from there.
  json::array loadouts{armoury.loadout(kit.main)};
  if (!kit.spare.empty() && dice.chance(0.4)) loadouts.push_back(armoury.loadout(kit.spare));
  return loadouts;
}

// The player's numbers of one match, in the shape (and member order) of `stats`.
json::object player_stats(Dice& dice, json::object stats, const Frame& frame, const Player& player,
                          const Night& night, std::string_view weapon) {
  const Profile& profile = *player.profile;
  const ModeRule& mode = mode_rule(frame.mode);
  std::int64_t seconds = frame.end - frame.start;
  if (dice.chance(0.06)) seconds -= dice.whole(40, 180);  // joined a match in progress
  // At least a minute, even if start and end are equal, so the divisions by minutes below are
  // sound.
  seconds = std::max<std::int64_t>(seconds, 60);
  const double minutes = static_cast<double>(seconds) / 60;
  // Multiplies all the influences on the K/D. On the first day, with an ordinary form,
  // iw8_ar_mike4 and a middling draw, a win in a match at position 0 gives 0.78 * 0.95 * 1.1 *
  // 0.75 = 0.61. The floor of 0.15 keeps the worst mix above zero.
  const double kd =
      std::max(0.15, between_weeks(profile.kd_early, profile.kd_late, night.progress) * night.form *
                         weapon_kd(profile, weapon) * dice.between(0.7, 1.3) *
                         (frame.won ? 1.1 : 0.92) * (frame.position == 0 ? kWarmUpForm : 1.0));
  // Kills and deaths together. Ten minutes of "war" on mp_shipment with a neutral draw give 5.6 *
  // 1.7 * 10, rounded to 95.
  const double engagements = std::max(
      2.0, std::round(mode.action * map_action(frame.map) * minutes * dice.between(0.75, 1.25)));
  // The share of the engagements won at this K/D: 95 at 0.9 give 95 * 0.9 / 1.9 = 45 kills, and 50
  // deaths remain.
  const double kills = std::round(engagements * kd / (1 + kd));
  double deaths = engagements - kills;
  // Cuts the deaths after the kills are settled, so in modes with rounds the ratio shown can be
  // higher than kd.
  if (mode.most_deaths > 0) deaths = std::min(deaths, static_cast<double>(mode.most_deaths));
  const double assists = std::round(kills * dice.between(0.15, 0.4));
  // The random factor can raise the share, but headshots are kills and must not outnumber them.
  const double headshots = std::min(
      kills,
      std::round(kills *
                 between_weeks(profile.headshots_early, profile.headshots_late, night.progress) *
                 dice.between(0.6, 1.4)));
  // Hits follow from the fights: several per kill, fewer per assist, and around one for a fight
  // that was lost.
  const double landed =
      std::round(kills * dice.between(3.4, 5.0) + assists * dice.between(1.0, 2.0) +
                 deaths * dice.between(0.3, 1.2));
  const double accuracy =
      between_weeks(profile.accuracy_early, profile.accuracy_late, night.progress) *
      weapon_accuracy(weapon) * dice.between(0.85, 1.15);
  // The shots fired follow from the hits, not the other way round: 200 hits at an accuracy of 0.2
  // make 1000 shots. They are never fewer than the hits, so the misses cannot become negative.
  const double fired = std::max(landed, std::round(landed / accuracy));
  // Dividing by 10 inside the rounding gives points in steps of ten. Ten minutes of "dom" at a
  // neutral draw bring a winner 60 * 10 * 1.2 = 720; "war" has no objective and brings 0.
  const double objective = std::round(mode.objective * minutes * dice.between(0.3, 1.7) *
                                      (frame.won ? 1.2 : 0.85) / 10) *
                           10;
  // The lobbies take the same 100 per kill and 25 per assist off again to find the objective's
  // part, so the two places must agree.
  const double score = kills * 100 + assists * 25 + objective;
  const double medal_xp = std::round(dice.between(4, 36)) * 25;
  const double match_xp = std::round(dice.between(1400, 3200));

  // Writing to members `stats` already has keeps their order. Members not named in this function
  // keep the values of the match that was copied.
  stats["kills"] = whole_number(kills);
  stats["medalXp"] = whole_number(medal_xp);
  // Time on the objective exists only in modes that score one and have no limit of deaths by
  // rounds.
  stats["objTime"] = mode.objective > 0 && mode.most_deaths == 0 ? dice.whole(20, 240) : 0;
  stats["matchXp"] = whole_number(match_xp);
  stats["scoreXp"] = whole_number(score);
  stats["wallBangs"] = dice.chance(0.7) ? 0 : dice.whole(1, 3);
  stats["score"] = whole_number(score);
  // The total has to equal its parts; the three kinds of XP set to 0 here add nothing.
  stats["totalXp"] = whole_number(medal_xp + match_xp + score);
  stats["headshots"] = whole_number(headshots);
  stats["assists"] = whole_number(assists);
  stats["challengeXp"] = 0;
  stats["rank"] = player.rank;
  stats["scorePerMinute"] = rounded(score / minutes, 2);
  stats["distanceTraveled"] = rounded(minutes * dice.between(3000, 5500), 2);
  stats["deaths"] = whole_number(deaths);
  // Without a death the ratio is the number of kills, which avoids dividing by zero.
  stats["kdRatio"] = deaths > 0 ? rounded(kills / deaths, 2) : kills;
  stats["bonusXp"] = 0;
  stats["timePlayed"] = seconds;
  stats["executions"] = dice.chance(0.85) ? 0 : 1;
  stats["suicides"] = dice.chance(0.93) ? 0 : 1;
  stats["miscXp"] = 0;
  // Kept within what the kills allow: at least 1 once there is a kill, and never more than all of
  // them.
  stats["longestStreak"] =
      std::min(whole_number(kills),
               std::max<std::int64_t>(kills > 0 ? 1 : 0, whole_number(kd * dice.between(1, 4))));
  stats["accuracy"] = fired > 0 ? rounded(landed / fired, 4) : 0.0;
  stats["shotsLanded"] = whole_number(landed);
  stats["shotsFired"] = whole_number(fired);
  // Taken from the same two numbers as the members above it, so hits and misses add up to the
  // shots.
  stats["shotsMissed"] = whole_number(fired - landed);
  stats["damageDone"] = whole_number(kills * dice.between(100, 135) +
                                     assists * dice.between(25, 55) + deaths * dice.between(5, 35));
  stats["damageTaken"] = whole_number(deaths * dice.between(105, 135) + dice.between(0, 350));
  return stats;
}

// A match as the API lists it in one player's history.
json::object match_json(const Frame& frame, const Player& player, json::object stats,
                        json::array loadouts) {
  json::object match = *frame.base;
  // A match of the sample keeps its id, times, map, scores and result, so the friend's entry
  // agrees with the player's. Only the player's part below is replaced.
  if (!frame.from_sample) {
    const bool allies = frame.team == "allies";
    const std::string other = allies ? "axis" : "allies";
    match["utcStartSeconds"] = frame.start;
    match["utcEndSeconds"] = frame.end;
    match["map"] = frame.map;
    match["mode"] = frame.mode;
    match["matchID"] = frame.id;
    // In milliseconds, while the start and end are in seconds: 540 seconds are written as 540000.
    match["duration"] = (frame.end - frame.start) * 1000;
    // The lobbies halve this number for the size of a team: two players in arena, six in the other
    // modes.
    match["playerCount"] = frame.mode == "arena" ? 4 : 12;
    match["result"] = frame.won ? "win" : "loss";
    match["winningTeam"] = frame.won ? frame.team : other;
    // Team 1 is "allies" and team 2 "axis", whichever side the player is on. An axis win by 75 to
    // 60 is written as team1Score 60 and team2Score 75.
    match["team1Score"] = allies ? frame.own_score : frame.other_score;
    match["team2Score"] = allies ? frame.other_score : frame.own_score;
    match["arena"] = frame.mode == "arena";
  }
  match["playerStats"] = std::move(stats);
  json::object& who = match["player"].as_object();
  who["team"] = frame.team;
  who["rank"] = player.rank;
  who["awards"] = json::object{};
  who["username"] = player.username;
  who["uno"] = player.account;
  // Both members get the same list. The copy has to come first, because the next line moves the
  // list away.
  who["loadout"] = loadouts;
  who["loadouts"] = std::move(loadouts);
  return match;
}

// The made-up matches of one session of the sample player: `count` matches
// back to back from the evening of `day`.
std::vector<Frame> session_frames(Dice& dice, MatchIds& ids, std::int64_t day, int count,
                                  const Night& night, const Profile& profile,
                                  const std::vector<bool>& together, const json::object& base,
                                  int first_hour) {
  // In about one session in twelve all matches are on mp_shipment. The mode is then one of three,
  // so arena, which has maps of its own, cannot come up.
  const bool shipment_night = dice.chance(0.08);
  // The first match starts at first_hour UTC plus up to nine quarter-hours and five minutes: for
  // 18 that is between 18:00 and 20:20.
  std::int64_t start = day * kDay + first_hour * 3600 + dice.whole(0, 9) * 900 + dice.whole(0, 300);
  std::vector<Frame> frames;
  // `together` must have an entry for each of the `count` matches, as it is read by the match's
  // index below.
  for (int i = 0; i < count; ++i) {
    Frame frame;
    frame.base = &base;
    frame.mode = shipment_night
                     ? std::string(std::array<std::string_view, 3>{
                           "war", "conf", "dom"}[static_cast<std::size_t>(dice.whole(0, 2))])
                     : std::string(pick_mode(dice, profile, night.progress));
    const ModeRule& mode = mode_rule(frame.mode);
    frame.map = frame.mode == "arena" ? std::string(pick_map(dice, kArenaMaps))
                : shipment_night      ? std::string("mp_shipment")
                                      : std::string(pick_map(dice, kMaps));
    frame.start = start;
    frame.position = static_cast<std::size_t>(i);
    frame.end = start + dice.whole(mode.shortest, mode.longest);
    frame.id = ids.next(frame.start);
    frame.team = dice.chance(0.5) ? "allies" : "axis";
    // The profile's chance, shifted by the night's form and raised when the friend is there: on
    // the last day, with form 1.2 and the friend, 0.56 + 0.09 + 0.12 = 0.77. The clamp below
    // leaves every match open either way.
    const double win_chance = between_weeks(profile.wins_early, profile.wins_late, night.progress) +
                              0.45 * (night.form - 1) +
                              (together[static_cast<std::size_t>(i)] ? 0.12 : 0);
    frame.won = dice.chance(std::clamp(win_chance, 0.12, 0.88));
    const int best = mode.winning_score;
    // The loser stays below the winning score, so there are no ties. High scores also have a lower
    // bound: 26 to 74 for a limit of 75, but 0 to 5 for a limit of 6.
    const int loser = dice.whole(best > 10 ? best * 35 / 100 : 0, best - 1);
    frame.own_score = frame.won ? best : loser;
    frame.other_score = frame.won ? loser : best;
    frames.push_back(std::move(frame));
    // Counts from the end of the match just stored, so matches of a session never overlap and
    // their gaps stay under three minutes.
    start = frames.back().end + dice.whole(45, 160);
  }
  return frames;
}

// The sample's matches grouped into sessions (less than an hour apart),
// oldest first, each oldest first.
std::vector<std::vector<Frame>> sample_sessions(const json::array& sample) {
  std::vector<Frame> frames;
  for (const json::value& element : sample) {
    const json::object& match = element.as_object();
    Frame frame;
    frame.base = &match;
    frame.from_sample = true;
    frame.id = std::string(match.at("matchID").as_string());
    frame.start = match.at("utcStartSeconds").to_number<std::int64_t>();
    frame.end = match.at("utcEndSeconds").to_number<std::int64_t>();
    frame.mode = std::string(match.at("mode").as_string());
    frame.map = std::string(match.at("map").as_string());
    frame.team = std::string(match.at("player").at("team").as_string());
    frame.won = match.at("result").as_string() == "win";
    frames.push_back(std::move(frame));
  }
  // The grouping below compares each match with the one before it, so it needs them in order of
  // time.
  std::sort(frames.begin(), frames.end(),
            [](const Frame& a, const Frame& b) { return a.start < b.start; });
  std::vector<std::vector<Frame>> sessions;
  for (Frame& frame : frames) {
    // The gap runs from the end of one match to the start of the next: 3599 seconds stay in the
    // session, 3600 open a new one. The test for an empty list must come first, as back() needs a
    // session.
    if (sessions.empty() || frame.start - sessions.back().back().end >= 3600)
      sessions.emplace_back();
    sessions.back().push_back(std::move(frame));
  }
  return sessions;
}

// Which matches of a session of `count` the friend plays: none, or a run of
// three or more (two when the run starts at the last but one).
std::vector<bool> friend_joins(Dice& dice, int count, bool weekend) {
  std::vector<bool> together(static_cast<std::size_t>(count), false);
  // A session of one match is never shared and uses no draw. Otherwise the friend comes along on
  // 55% of weekend evenings and 38% of the others.
  if (count < 2 || !dice.chance(weekend ? 0.55 : 0.38)) return together;
  const int first = dice.chance(0.5) ? 0 : dice.whole(1, count - 2);
  // At least two more matches follow the first, or as many as are left. Of five matches, a run
  // from index 0 ends at 2, 3 or 4, while one from index 3 can only end at 4.
  const int last = first + dice.whole(std::min(2, count - first - 1), count - first - 1);
  for (int i = first; i <= last; ++i) together[static_cast<std::size_t>(i)] = true;
  return together;
}

// Monday 0 to Sunday 6 (day 0, 1970-01-01, was a Thursday).
int weekday(std::int64_t day) { return static_cast<int>(((day + 3) % 7 + 7) % 7); }

// Rounds down for times before 1970 too: -1 belongs to day -1, where a plain division would give
// day 0.
std::int64_t day_of(std::int64_t seconds) {
  return seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay);
}

// Builds both histories night by night.
class PlayWriter {
 public:
  // Keeps a pointer to the sample's first match, so the sample must stay alive and unchanged while
  // the writer is used.
  PlayWriter(const json::array& sample, const std::string& friend_name)
      : armoury_(sample), ids_(sample) {
    // The first element is taken as the newest match. It gives the player's name, account and rank
    // and is the model for the made-up matches.
    const json::object& newest = sample.at(0).as_object();
    const json::object& who = newest.at("player").as_object();
    player_ =
        Player{std::string(who.at("username").as_string()), std::string(who.at("uno").as_string()),
               who.at("rank").to_number<std::int64_t>(), &kPlayerProfile};
    // Matches show the name without its number: "Name#1" becomes "Name", and a name without '#'
    // stays whole. The rank is the level friend_stats writes, so the two should change together.
    friend_ = Player{friend_name.substr(0, friend_name.find('#')), "6093318475520941736", 132,
                     &kFriendProfile};
    template_ = &newest;
  }

  // A night of the sample player's, which the friend may join.
  void shared_night(std::int64_t day, double progress) {
    // Braces evaluate their items from left to right, so the form is drawn from the dice before
    // the weapons.
    Night night{progress, night_form(player_dice_, false),
                night_kit(player_dice_, kPlayerProfile, progress)};
    const int count = player_dice_.whole(3, 8);
    // Days 4 to 6, Friday to Sunday, count as the weekend.
    const std::vector<bool> together = friend_joins(friend_dice_, count, weekday(day) >= 4);
    // The frames are complete before any figures are drawn. Both players' entries are then made
    // from the same frame, so id, times, map and result agree.
    const std::vector<Frame> frames = session_frames(player_dice_, ids_, day, count, night,
                                                     kPlayerProfile, together, *template_, 18);
    // Drawn even when the friend does not join, so the friend's dice moves on by a night either
    // way.
    const Night friend_night = friend_night_of(progress);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      add(made_up_, player_dice_, frames[i], player_, night);
      if (together[i]) add(friend_made_up_, friend_dice_, frames[i], friend_, friend_night);
    }
  }

  // A night the friend plays alone.
  void friend_night(std::int64_t day, double progress) {
    // The frames come from the friend's dice and profile here, starting at 20:00 UTC at the
    // earliest. The ids still come from the shared store, so they cannot clash with the player's.
    const Night night = friend_night_of(progress);
    const int count = friend_dice_.whole(3, 7);
    const std::vector<bool> together(static_cast<std::size_t>(count), false);
    for (const Frame& frame : session_frames(friend_dice_, ids_, day, count, night, kFriendProfile,
                                             together, *template_, 20)) {
      add(friend_made_up_, friend_dice_, frame, friend_, night);
    }
  }

  // A session of the sample, which the friend may join.
  void sample_night(const std::vector<Frame>& session) {
    // Writes entries for the friend alone. The player's are the sample's matches themselves, which
    // player_history adds.
    const std::vector<bool> together = friend_joins(friend_dice_, static_cast<int>(session.size()),
                                                    weekday(day_of(session.front().start)) >= 4);
    const Night night = friend_night_of(1.0);
    for (std::size_t i = 0; i < session.size(); ++i) {
      if (together[i]) add(friend_made_up_, friend_dice_, session[i], friend_, night);
    }
  }

  // Each call uses up a draw of the friend's dice, so it must be asked once per day and in the
  // same order.
  bool friend_plays_alone() { return friend_dice_.chance(0.45); }
  bool player_plays(int day_of_week) {
    // Monday to Sunday.
    constexpr std::array<double, 7> kChance{0.45, 0.5, 0.5, 0.55, 0.7, 0.8, 0.75};
    // The day must be 0 to 6; it is used as an index without a check.
    return player_dice_.chance(kChance[static_cast<std::size_t>(day_of_week)]);
  }

  // Moves the made-up matches out of the writer, so it may be called once, after the last night.
  // The sample's matches are copied in unchanged.
  json::array player_history(const json::array& sample) {
    std::vector<json::object> matches = std::move(made_up_);
    for (const json::value& match : sample) matches.push_back(match.as_object());
    return newest_first(std::move(matches));
  }
  json::array friend_history() { return newest_first(std::move(friend_made_up_)); }

 private:
  Night friend_night_of(double progress) {
    return Night{progress, night_form(friend_dice_, true),
                 night_kit(friend_dice_, kFriendProfile, progress)};
  }

  void add(std::vector<json::object>& history, Dice& dice, const Frame& frame, const Player& player,
           const Night& night) {
    json::array loadouts = match_loadouts(dice, armoury_, night.kit);
    // A view into `loadouts`: the figures have to be made before the list is moved into the match
    // below.
    const std::string_view weapon = loadouts.at(0).at("primaryWeapon").at("name").as_string();
    json::object stats =
        player_stats(dice, frame.base->at("playerStats").as_object(), frame, player, night, weapon);
    history.push_back(match_json(frame, player, std::move(stats), std::move(loadouts)));
  }

  // Newest first by the end; matches that end together keep their order.
  static json::array newest_first(std::vector<json::object> matches) {
    // Sorting pairs of negated end and index puts the latest end first and lets the lower index
    // win a tie. Ends of 100, 200 and 200 come out as indexes 1, 2, 0.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      order.emplace_back(-matches[i].at("utcEndSeconds").to_number<std::int64_t>(), i);
    }
    std::sort(order.begin(), order.end());
    json::array history;
    for (const auto& [end, index] : order) history.push_back(std::move(matches[index]));
    return history;
  }

  Armoury armoury_;
  MatchIds ids_;
  // Each player has a dice of their own, so extra draws for the friend do not shift the sequence
  // the player's draws come from.
  Dice player_dice_ = Dice::splitmix(0x4B657374726F6C31ull);
  Dice friend_dice_ = Dice::splitmix(0x5772656E46726E64ull);
  Player player_;
  Player friend_;
  const json::object* template_ = nullptr;
  std::vector<json::object> made_up_;
  std::vector<json::object> friend_made_up_;
};

// Runs before the rest reads the sample, so a member missing from this list is reported as one
// clear error instead of by an at() deep in the work.
void check_sample(const json::array& sample) {
  if (sample.empty()) throw std::invalid_argument("the sample's match history holds no match");
  for (const json::value& match : sample) {
    const json::object* object = match.if_object();
    const json::value* player = object != nullptr ? object->if_contains("player") : nullptr;
    const bool complete = object != nullptr && player != nullptr && player->is_object() &&
                          object->contains("playerStats") && object->contains("matchID") &&
                          object->contains("utcStartSeconds") &&
                          object->contains("utcEndSeconds") && object->contains("mode") &&
                          object->contains("map") && object->contains("result");
    if (!complete)
      throw std::invalid_argument("a match of the sample lacks members the demo needs");
  }
}

// Statistics: which numbers are counts (scaled for the friend) rather than
// bests, records or ratios.
constexpr std::array<std::string_view, 17> kCounts{"kills",
                                                   "deaths",
                                                   "wins",
                                                   "losses",
                                                   "ties",
                                                   "gamesPlayed",
                                                   "totalGamesPlayed",
                                                   "timePlayed",
                                                   "timePlayedTotal",
                                                   "score",
                                                   "totalShots",
                                                   "shots",
                                                   "hits",
                                                   "misses",
                                                   "headshots",
                                                   "assists",
                                                   "suicides"};

// `count` applies to the counts that have no factor of their own, such as losses, shots and time.
struct Factors {
  double count, kills, deaths, wins;
};

// The friend plays about 60 % as much, a little less well, more of the
// objective modes and other weapons.
Factors friend_factors(std::string_view name) {
  // The K/D changes by 0.58 / 0.654, to about 89% of the player's. Wins shrink a little more than
  // losses (0.6 against 0.62), so the win ratio drops slightly as well.
  Factors factors{0.62, 0.58, 0.654, 0.6};
  // The general "iw8_" has to stay last: the first match ends the search, so in front it would
  // also catch the five weapons listed by name.
  constexpr std::array<std::pair<std::string_view, double>, 13> kBias{{{"hq", 1.6},
                                                                       {"koth", 1.5},
                                                                       {"dom", 1.2},
                                                                       {"war", 0.8},
                                                                       {"sd", 0.45},
                                                                       {"arena", 0.5},
                                                                       {"cyber", 0.9},
                                                                       {"iw8_ar_akilo47", 3.0},
                                                                       {"iw8_ar_falima", 2.0},
                                                                       {"iw8_sm_uzulu", 2.2},
                                                                       {"iw8_sh_romeo870", 2.5},
                                                                       {"iw8_ar_mcharlie", 1.8},
                                                                       {"iw8_", 0.35}}};
  for (const auto& [key, bias] : kBias) {
    // Names must match in full except for "iw8_", which takes any weapon left. Kills with
    // iw8_ar_akilo47 are scaled by 0.58 * 3 = 1.74, those with iw8_ar_mike4 by 0.58 * 0.35 =
    // 0.203.
    if (name == key || (key == "iw8_" && name.starts_with(key))) {
      factors = {factors.count * bias, factors.kills * bias, factors.deaths * bias,
                 factors.wins * bias};
      break;
    }
  }
  return factors;
}

// An empty result means there is no such number, which the callers must tell apart from a real 0.
std::optional<double> number_in(const json::object& properties, std::string_view key) {
  const json::value* value = properties.if_contains(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->to_number<double>();
}

void set_ratio(json::object& properties, std::string_view key, std::optional<double> above,
               std::optional<double> below, int decimals) {
  // Ratios are updated where they already exist and never added, and they keep their old value if
  // one of the two numbers is missing.
  if (!properties.contains(key) || !above || !below) return;
  properties[key] = rounded(*below > 0 ? *above / *below : *above, decimals);
}

void scale_properties(json::object& properties, const Factors& factors) {
  for (auto& [key, value] : properties) {
    if (!value.is_number() ||
        std::find(kCounts.begin(), kCounts.end(), std::string_view(key)) == kCounts.end()) {
      continue;
    }
    const double factor = key == "kills"    ? factors.kills
                          : key == "deaths" ? factors.deaths
                          : key == "wins"   ? factors.wins
                                            : factors.count;
    const double scaled = std::round(value.to_number<double>() * factor);
    // Keeps the kind of number, so a count that was written as a double stays one and a whole
    // number stays whole.
    if (value.is_double()) {
      value = scaled;
    } else {
      value = static_cast<std::int64_t>(scaled);
    }
  }
  // Reads the numbers as they are after the scaling above; the ratios must follow from the
  // friend's counts, not from the original ones.
  const auto number = [&](std::string_view key) { return number_in(properties, key); };
  const std::optional<double> time =
      number("timePlayedTotal") ? number("timePlayedTotal") : number("timePlayed");
  const std::optional<double> shots = number("totalShots") ? number("totalShots") : number("shots");
  // Worked out again because scaled counts are rounded one by one. With factor 0.62, 12 shots, 6
  // hits and 6 misses become 7, 4 and 4; the subtraction makes it 3 misses.
  if (properties.contains("misses") && shots && number("hits")) {
    properties["misses"] = static_cast<std::int64_t>(std::max(0.0, *shots - *number("hits")));
  }
  set_ratio(properties, "kdRatio", number("kills"), number("deaths"), 4);
  set_ratio(properties, "accuracy", number("hits"), shots, 4);
  set_ratio(properties, "wlRatio", number("wins"), number("losses"), 2);
  set_ratio(properties, "winLossRatio", number("wins"), number("losses"), 2);
  set_ratio(properties, "scorePerGame", number("score"), number("gamesPlayed"), 2);
  // The time is in seconds, hence the division by 60.
  if (time) set_ratio(properties, "scorePerMinute", number("score"), *time / 60, 2);
}

// Scales every "properties" object under `node`, each by the factors of the
// member that holds it (a mode, a weapon, "all").
void scale_statistics(json::value& node, std::string_view name) {
  // Goes down through objects only; arrays and plain values are left as they are.
  json::object* object = node.if_object();
  if (object == nullptr) return;
  for (auto& [key, value] : *object) {
    // `name` is the member that holds this object: in {"war": {"properties": {...}}} the factors
    // are those of "war".
    if (key == "properties" && value.is_object()) {
      scale_properties(value.as_object(), friend_factors(name));
    } else {
      scale_statistics(value, key);
    }
  }
}

}  // namespace

// Writes the made-up days first, then the days of the sample, and collects both histories at the
// end.
DemoPlay made_up_play(const json::array& sample, const std::string& friend_name) {
  check_sample(sample);
  const std::vector<std::vector<Frame>> sessions = sample_sessions(sample);
  const std::int64_t first_day = day_of(sessions.front().front().start);
  const std::int64_t last_day = day_of(sessions.back().back().start);
  // The made-up days end right before the sample's first day, so the two spans never share a day.
  const std::int64_t day_zero = first_day - kMadeUpDays;
  PlayWriter writer(sample, friend_name);
  for (std::int64_t day = day_zero; day < first_day; ++day) {
    // Divided by one less than the number of days, so that the last made-up day reaches exactly 1.
    const double progress = static_cast<double>(day - day_zero) / (kMadeUpDays - 1);
    // The evening before the sample's first one is always played, so that a
    // week ago and today differ by more than the sample.
    if (day == first_day - 1 || writer.player_plays(weekday(day))) {
      writer.shared_night(day, progress);
    } else if (writer.friend_plays_alone()) {
      // Reached only when the player does not play, so a day has either a night of the player's or
      // one of the friend's alone.
      writer.friend_night(day, progress);
    }
  }
  auto session = sessions.begin();
  for (std::int64_t day = first_day; day <= last_day; ++day) {
    bool played = false;
    // The iterator runs along with the days, which works because the sessions are sorted by time.
    // A day may hold several sessions, and all of them are written here.
    for (; session != sessions.end() && day_of(session->front().start) == day; ++session) {
      writer.sample_night(*session);
      played = true;
    }
    // On days without a session the friend may still play alone, at the end of the development,
    // progress 1.
    if (!played && writer.friend_plays_alone()) writer.friend_night(day, 1.0);
  }
  DemoPlay play;
  play.player_matches = writer.player_history(sample);
  play.friend_matches = writer.friend_history();
  // Midnight UTC six days before the last day, in milliseconds, so the last day and the six before
  // it are covered. For last_day 18000 this is 1554681600000.
  play.last_week_ms = (last_day - 6) * kDay * 1000;
  return play;
}

json::array warzone_matches(const json::array& sample, const std::string& username) {
  if (sample.empty()) throw std::invalid_argument("the sample's match history holds no match");
  // Starts at the largest value so that the first match always replaces it; the sample is known
  // not to be empty here.
  std::int64_t oldest_start = std::numeric_limits<std::int64_t>::max();
  for (const json::value& match : sample) {
    oldest_start = std::min(oldest_start, match.at("utcStartSeconds").to_number<std::int64_t>());
  }
  return velmora::testing::made_up_warzone_matches(kWarzoneMatches, oldest_start - 3600, username,
                                                   7);
}

// Returns the first kHistoryPage matches that fit, in the order given. With a list sorted newest
// first, the next page is asked for with an earlier played_before_ms.
json::array history_page(const json::array& matches, std::int64_t start_ms, std::int64_t end_ms,
                         std::int64_t played_before_ms) {
  json::array page;
  for (const json::value& match : matches) {
    if (page.size() == kHistoryPage) break;
    // Matches store seconds, the limits are milliseconds.
    const std::int64_t ended = match.at("utcEndSeconds").to_number<std::int64_t>() * 1000;
    if (ended >= played_before_ms) continue;
    // A limit of 0 means none. The bounds themselves are excluded: with start_ms 5000, a match
    // that ended at second 5 is left out and one at second 6 is kept.
    if (start_ms != 0 && ended <= start_ms) continue;
    if (end_ms != 0 && ended >= end_ms) continue;
    page.push_back(match);
  }
  return page;
}

json::value friend_stats(const json::value& stats, const std::string& friend_name) {
  // Works on a copy, so the player's own statistics stay as they were.
  json::value answer = stats;
  json::object& data = answer.at("data").as_object();
  // The full name with its number, unlike in the matches, where PlayWriter cuts it at '#'.
  data["username"] = friend_name;
  data["level"] = 132;
  for (const char* part : {"lifetime", "weekly"}) {
    // A part that is missing is skipped. "all" has no bias of its own, so figures not held by a
    // listed mode or a weapon get the plain factors.
    if (json::value* numbers = data.if_contains(part)) scale_statistics(*numbers, "all");
  }
  return answer;
}

}  // namespace velmora::demo
