/*
 * Builds rows of archived matches from seeded dice, and from those rows the larger archives that
 * the report's tests read. Both row generators work in two passes: start times are rolled
 * backwards from the last match, then the rows are filled oldest first. Both passes share one
 * sequence of dice, so a draw added, dropped or moved shifts the draws after it. The archive
 * builders join rows player by player, not by time, and overwrite chosen rows by index to plant
 * unknown, odd or markup values, so those edits depend on the order and the counts used here.
 */
#include "tests/support/made_up_matches.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "tests/support/dice.hpp"

namespace velmora::testing {
namespace {

// Each made-up history rolls its own dice.
constexpr std::uint32_t kDiceOffset = 12345;

constexpr std::array<std::string_view, 8> kModes = {"war",  "dom", "koth",  "hq",
                                                    "conf", "sd",  "arena", "gun"};
constexpr std::array<std::string_view, 10> kMaps = {
    "mp_crash",      "mp_vacant",   "mp_shipment", "mp_rust",    "mp_hackney_yard",
    "mp_piccadilly", "mp_deadzone", "mp_aniyah",   "mp_m_speed", "mp_emporium"};

// The order matters: made_up_matches takes a first weapon from the first three entries and a
// second one from the rest, so a match never lists the same weapon twice.
constexpr std::array<std::string_view, 7> kWeapons = {
    "iw8_ar_mike4",   "iw8_ar_kilo433", "iw8_sm_mpapa7",  "iw8_sm_augolf",
    "iw8_lm_kilo121", "iw8_sn_hdromeo", "iw8_sh_romeo870"};

// Warzone modes with their team size, number of teams and minutes.
struct WarzoneKind {
  std::string_view mode;
  std::string_view map;
  // Both the team_count of a row and the upper bound of its place.
  int teams;
  // Length of the whole match; the player's own time is a share of it.
  double minutes;
};
constexpr std::array<WarzoneKind, 5> kWarzoneKinds = {{
    {"br_brquads", "mp_don", 38, 24},
    {"br_brtrios", "mp_don", 50, 24},
    {"br_brduos", "mp_don", 75, 23},
    {"br_brsolo", "mp_don", 150, 22},
    {"br_rebirth_rbrthtrios", "mp_escape", 14, 16},
}};

}  // namespace

std::vector<tool::ArchivedMatch> made_up_warzone_rows(const std::string& player, std::size_t count,
                                                      std::int64_t last_start, std::uint32_t seed) {
  // The seed is shifted so that a player's Warzone rows don't roll the same sequence as
  // made_up_matches, which uses the same offset; Kestrel has seed 1 in both.
  Dice dice = Dice::congruential(seed + 7919, kDiceOffset);
  std::vector<std::int64_t> starts(count);
  std::int64_t start = last_start;
  // Counts down with an unsigned index: the test comes before the decrement, so the body sees
  // count - 1 to 0, and a count of 0 skips it.
  for (std::size_t i = count; i-- > 0;) {
    starts[i] = start;
    const bool session_ends = dice.unit() < 0.25;
    // Within a session starts lie at least 1500 seconds apart, more than the 1440 of the longest
    // kind, so a player's matches don't overlap. A new session begins 18 to 58 hours later.
    start -= session_ends ? 18 * 3600 + dice.below(40 * 3600) : 1500 + dice.below(600);
  }
  std::vector<tool::ArchivedMatch> matches;
  matches.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const WarzoneKind& kind = kWarzoneKinds[dice.below(kWarzoneKinds.size())];
    tool::ArchivedMatch match;
    match.player = player;
    match.title = "mw";
    match.mode_type = "wz";
    // Each seed has a range of a million ids: seed 1 starts at 5200000000001000000. Rows of
    // different seeds can't share an id as long as count stays within a million.
    match.match_id = std::to_string(5200000000000000000ull + seed * 1000000ull + i);
    match.start_seconds = starts[i];
    // Out early or there to the end.
    const double share = 0.2 + dice.unit() * 0.8;
    const double minutes = kind.minutes * share;
    // The match ends for the whole lobby after the kind's full length, while time_played below
    // holds only the minutes this player lasted.
    match.end_seconds = starts[i] + static_cast<std::int64_t>(kind.minutes * 60);
    match.mode = kind.mode;
    match.map = kind.map;
    // Most teams end in the lower half; a win now and then.
    const double roll = dice.unit();
    // The exponent below 1 pushes places towards the high numbers: with 38 teams a draw of 0.5
    // becomes 0.62, and 1 + 0.62 * 37 is cut to place 23. The second draw is made only when the
    // first was no win.
    const double place =
        roll < 0.08 ? 1 : std::floor(1 + std::pow(dice.unit(), 0.7) * (kind.teams - 1));
    match.placement = place;
    match.team_count = kind.teams;
    const double kills = std::round(dice.unit() * 7 * share + (place == 1 ? 3 : 0));
    match.kills = kills;
    match.deaths = std::round(1 + dice.unit() * 3);
    match.damage_done = std::round(kills * (180 + dice.unit() * 120) + dice.unit() * 400);
    match.damage_taken = std::round(300 + dice.unit() * 900);
    match.headshots = std::round(kills * dice.unit() * 0.3);
    match.assists = std::round(dice.unit() * 3);
    match.score = std::round((800 + dice.unit() * 2000) * share);
    // Needs the score set just above. The minutes are at least 16 * 0.2 = 3.2, so the division
    // never meets zero.
    match.score_per_minute = std::round(*match.score / minutes * 100) / 100;
    match.time_played = std::round(minutes * 60);
    matches.push_back(std::move(match));
  }
  return matches;
}

// Fills the rows oldest first so that progress can raise skill and the chance of a win along the
// history. Kills, ratio, score and damage are all derived from skill or deaths, which keeps the
// numbers of one row in line with each other.
std::vector<tool::ArchivedMatch> made_up_matches(const std::string& player, std::size_t count,
                                                 std::int64_t last_start, std::uint32_t seed) {
  Dice dice = Dice::congruential(seed, kDiceOffset);
  // Walk back from the last match: matches of a session 9 to 14 minutes apart,
  // sessions a day or two apart, evenings only.
  std::vector<std::int64_t> starts(count);
  std::int64_t start = last_start;
  for (std::size_t i = count; i-- > 0;) {
    starts[i] = start;
    const bool session_ends = dice.unit() < 0.2;
    // A session break puts 20 to 50 hours between two starts.
    start -= session_ends ? 20 * 3600 + dice.below(30 * 3600) : 540 + dice.below(300);
  }
  std::vector<tool::ArchivedMatch> matches;
  matches.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Runs from 0 for the oldest match to 1 for the last. A single match counts as 1, which avoids
    // dividing by zero.
    const double progress = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 1;
    tool::ArchivedMatch match;
    match.player = player;
    match.match_id = std::to_string(1000000000000000000ull + seed * 1000000ull + i);
    match.start_seconds = starts[i];
    const double minutes = 6 + dice.unit() * 4;
    match.end_seconds = starts[i] + static_cast<std::int64_t>(minutes * 60);
    match.mode = kModes[dice.below(kModes.size())];
    match.map = kMaps[dice.below(kMaps.size())];
    // The oldest match gets 0.6 to 1.1 and the last 1.05 to 1.55: the trend adds 0.45 in all, the
    // noise up to 0.25 either way.
    const double skill = 0.85 + 0.45 * progress + (dice.unit() - 0.5) * 0.5;
    // The chance of a win grows from 35 to 55 percent. The draw is rolled only after a missed win,
    // so it takes 5 percent of the remainder, about 3 percent of the oldest matches.
    match.result = dice.unit() < 0.35 + 0.2 * progress ? "win"
                   : dice.unit() < 0.05                ? "draw"
                                                       : "loss";
    const double deaths = std::round(8 + dice.unit() * 16);
    const double kills = std::max(0.0, std::round(deaths * skill + (dice.unit() - 0.5) * 6));
    match.kills = kills;
    match.deaths = deaths;
    // Taken from the rounded kills and deaths, so that the ratio agrees with the two numbers
    // stored beside it.
    match.api_kd_ratio = std::round(kills / std::max(deaths, 1.0) * 100) / 100;
    match.score_per_minute = std::round((200 + 150 * skill + dice.unit() * 80) * 100) / 100;
    // Here the score follows from the rate; made_up_warzone_rows goes the other way and derives
    // the rate from the score.
    match.score = std::round(*match.score_per_minute * minutes);
    match.accuracy = std::round((0.16 + dice.unit() * 0.12) * 10000) / 10000;
    match.damage_done = std::round(kills * (90 + dice.unit() * 60));
    match.damage_taken = std::round(deaths * (100 + dice.unit() * 40));
    match.headshots = std::round(kills * dice.unit() * 0.3);
    match.assists = std::round(dice.unit() * 8);
    match.time_played = minutes * 60;
    match.weapons = {std::string(kWeapons[dice.below(3)])};
    if (dice.unit() < 0.4) {
      const std::string second(kWeapons[3 + dice.below(kWeapons.size() - 3)]);
      match.weapons.push_back(second);
    }
    matches.push_back(std::move(match));
  }
  return matches;
}

// Rows 0 to 299 are Kestrel's, 300 to 419 Rook's, 420 to 449 the markup player's, and 450 is
// Solo's. The rows emptied at the end, 10 to 13, are therefore early matches of Kestrel; a player
// put in front would move those gaps.
std::vector<tool::ArchivedMatch> report_test_archive(std::int64_t last_start) {
  std::vector<tool::ArchivedMatch> archive = made_up_matches("Kestrel#4820175", 300, last_start, 1);
  // The returned vector lives until the loop ends, so its rows can be moved out.
  for (tool::ArchivedMatch& match :
       made_up_matches("Rook#7730541", 120, last_start - 3 * 3600, 2)) {
    archive.push_back(std::move(match));
  }
  std::vector<tool::ArchivedMatch> markup =
      made_up_matches(kMarkupPlayer, 30, last_start - 86400, 3);
  // These edits come before the rows are moved into the archive, while the indices still count
  // this player's matches only.
  markup[0].mode = "<b>bold</b> \"mode\"";
  markup[1].map = "mp_<img src=x onerror=alert(1)>";
  markup[2].map = "</script><script>alert(2)</script>";
  for (tool::ArchivedMatch& match : markup) archive.push_back(std::move(match));
  std::vector<tool::ArchivedMatch> solo = made_up_matches("Solo#1000001", 1, last_start - 7200, 4);
  archive.push_back(std::move(solo[0]));
  // Rows the archive may hold with parts unknown.
  archive[10].mode.clear();
  archive[11].map.clear();
  archive[12].result.clear();
  archive[13].kills.reset();
  archive[13].deaths.reset();
  archive[13].api_kd_ratio.reset();
  archive[13].score_per_minute.reset();
  return archive;
}

std::vector<tool::ArchivedMatch> report_test_archive_with_warzone(std::int64_t last_start) {
  std::vector<tool::ArchivedMatch> archive = report_test_archive(last_start);
  std::vector<tool::ArchivedMatch> kestrel =
      made_up_warzone_rows("Kestrel#4820175", 80, last_start - 2 * 3600, 1);
  std::vector<tool::ArchivedMatch> rook =
      made_up_warzone_rows("Rook#7730541", 40, last_start - 5 * 3600, 2);
  // Ten matches of the two in one team: the same match, the same place.
  for (std::size_t i = 0; i < 10; ++i) {
    // Pairs the two lists from their ends: Rook's rows 39 to 30 with Kestrel's 79 to 70. Rook
    // keeps his own name, kills and damage. The odd values planted below sit in rows 3 to 9,
    // outside these pairs, so the shared places stay equal.
    tool::ArchivedMatch& shared = rook[rook.size() - 1 - i];
    const tool::ArchivedMatch& own = kestrel[kestrel.size() - 1 - i];
    shared.match_id = own.match_id;
    shared.start_seconds = own.start_seconds;
    shared.end_seconds = own.end_seconds;
    shared.mode = own.mode;
    shared.placement = own.placement;
    shared.team_count = own.team_count;
  }
  kestrel[3].placement = 0;
  kestrel[4].placement = -2;
  kestrel[5].placement = 3.5;
  rook[6].placement = std::numeric_limits<double>::quiet_NaN();
  rook[7].placement.reset();
  // Numbers of teams no match has: the place is shown alone.
  kestrel[8].team_count = std::numeric_limits<double>::infinity();
  kestrel[9].team_count = 1e12;
  rook[8].team_count = -50;
  // Pointers, because a braced list of the vectors would copy them and its const elements could
  // not be moved from.
  for (auto* own : {&kestrel, &rook}) {
    for (tool::ArchivedMatch& match : *own) archive.push_back(std::move(match));
  }
  for (tool::ArchivedMatch& match :
       made_up_warzone_rows("Dropper#5550001", 12, last_start - 86400, 5)) {
    archive.push_back(std::move(match));
  }
  return archive;
}

tool::LifetimeSnapshot snapshot_of(const boost::json::value& stats, std::int64_t taken_at) {
  // Both branches are references to the caller's document, so nothing is copied here. A document
  // that isn't an object makes as_object throw.
  const boost::json::value& data = stats.as_object().contains("data") ? stats.at("data") : stats;
  const boost::json::value* username = data.as_object().if_contains("username");
  // A missing or non-text username becomes an empty name, but a missing "lifetime" throws.
  tool::LifetimeSnapshot snapshot{
      taken_at, username && username->is_string() ? std::string(username->get_string()) : "",
      data.at("lifetime")};
  // The statistics name their title and mode type ("mw", "wz"), as the fetch's path did.
  for (auto [key, field] : {std::pair{"title", &snapshot.title}, {"type", &snapshot.mode_type}}) {
    const boost::json::value* text = data.as_object().if_contains(key);
    // A missing or non-text value leaves the snapshot's default in place.
    if (text != nullptr && text->is_string()) *field = text->get_string();
  }
  return snapshot;
}

// Searches again one character after each hit, so "aa" is found three times in "aaaa". An empty
// part matches at every position and at the end, which gives the length plus one.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace velmora::testing
