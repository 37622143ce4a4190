/*
 * Builds a match's whole player list from the entries known histories have of it. made_up_lobby
 * checks those entries, seeds one Dice from the match id and hands it by reference to the two-team
 * or the squad builder. Each draw moves that dice on, so adding, dropping or reordering a draw
 * changes what comes after it in the lobby. Both builders copy the known entries unchanged and
 * fill the open seats with made_up_entry, while a Roster that starts with the known names and
 * accounts keeps out duplicates. Regulars are seeded by their index instead, which is why they
 * look the same in different lobbies.
 */
#include "tests/demo/demo_lobbies.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tests/support/dice.hpp"

namespace velmora::demo {
namespace {

namespace json = boost::json;
using velmora::testing::Dice;

// Mixed with each match id's hash: the seed of that match's lobby.
constexpr std::uint64_t kLobbySeed = 0x4C6F626269657321ull;

// FNV-1a: a hash of the match id that every standard library computes alike.
std::uint64_t id_hash(std::string_view id) {
  // The 64-bit FNV offset basis, and so also the hash of an empty id.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : id) {
    // The cast matters where char is signed: a byte above 127 would be sign-extended and flip the
    // upper bits of the hash too. The XOR comes before the multiplication, which is what makes
    // this FNV-1a.
    hash ^= static_cast<unsigned char>(c);
    // Unsigned overflow wraps modulo 2^64, as the hash requires.
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The sizes of these two lists (24 and 20) decide the names regular() gives and how long they stay
// distinct. Adding a part renames regulars as well as strangers.
constexpr std::array<std::string_view, 24> kFirstParts{
    "Ash",  "Brine", "Cinder", "Dusk",  "Ember", "Frost", "Gale",   "Hollow",
    "Iron", "Jade",  "Lumen",  "Moss",  "North", "Onyx",  "Pike",   "Quill",
    "Rust", "Slate", "Thorn",  "Umber", "Vale",  "Wild",  "Yarrow", "Zephyr"};
constexpr std::array<std::string_view, 20> kSecondParts{
    "fang", "hawk",  "runner", "byte",  "storm", "wolf",  "blade", "fox",   "ghost", "viper",
    "crow", "spark", "bear",   "shade", "mole",  "finch", "lynx",  "otter", "drift", "rook"};
constexpr std::array<std::string_view, 6> kClanTags{"NITE", "GG", "RUSH", "OWL", "TTV", "ZERO"};

// The made-up players the demo player meets again and again; the first ones most often.
constexpr int kRegulars = 36;
// Accounts of regulars and of players met once lie in ranges of their own,
// apart from the demo player's and the friend's.
constexpr std::uint64_t kRegularAccounts = 6'200'000'000'000'000'000ull;
// stranger() adds less than 10^18 to this, so these accounts end below 5 * 10^18 and cannot reach
// the regulars' range.
constexpr std::uint64_t kOnceAccounts = 4'000'000'000'000'000'000ull;

// Who a made-up entry is.
struct MadeUpPlayer {
  std::string username;
  std::string account;
  std::string clantag;
  std::int64_t rank = 1;
};

// Makes the regular with this index from a dice of its own, so name, account, tag and rank are the
// same in each lobby and no draw of the lobby's dice is used. The factor 7 shares no divisor with
// 20, so 20 indexes in a row get 20 different second parts. Index 1 gives "Brine" and part 7,
// "fox", then a two-digit number, with account 6200000000001000003.
MadeUpPlayer regular(int index) {
  Dice dice = Dice::splitmix(kLobbySeed + static_cast<std::uint64_t>(index));
  const auto i = static_cast<std::size_t>(index);
  // Distinct for every index below the parts' least common multiple (120).
  MadeUpPlayer player{std::string(kFirstParts[i % kFirstParts.size()]) +
                          std::string(kSecondParts[i * 7 % kSecondParts.size()]) +
                          std::to_string(10 + dice.whole(0, 89)),
                      std::to_string(kRegularAccounts + i * 1'000'003ull), "", 0};
  player.clantag = dice.chance(0.5) ? std::string(kClanTags[dice.below(kClanTags.size())]) : "";
  player.rank = dice.whole(40, 155);
  return player;
}

// A player met once; their name has more digits than a regular's, so never a regular's name.
MadeUpPlayer stranger(Dice& dice) {
  MadeUpPlayer player;
  player.username =
      std::string(kFirstParts[static_cast<std::size_t>(dice.below(kFirstParts.size()))]) +
      std::string(kSecondParts[static_cast<std::size_t>(dice.below(kSecondParts.size()))]) +
      std::to_string(dice.whole(100, 9999));
  // The remainder keeps the account inside the strangers' range and at 19 digits, as long as a
  // regular's.
  player.account = std::to_string(kOnceAccounts + dice.bits() % 1'000'000'000'000'000'000ull);
  player.clantag = dice.chance(0.3) ? std::string(kClanTags[dice.below(kClanTags.size())]) : "";
  player.rank = dice.whole(1, 155);
  return player;
}

// Reads a number as a whole one, rounding halves away from zero. A missing member and one that is
// not a number, such as the string "12", both give `otherwise`.
std::int64_t number_in(const json::object& object, std::string_view key, std::int64_t otherwise) {
  const json::value* value = object.if_contains(key);
  if (value == nullptr || !value->is_number()) return otherwise;
  return static_cast<std::int64_t>(std::llround(value->to_number<double>()));
}

std::int64_t whole(double value) { return static_cast<std::int64_t>(std::llround(value)); }

// Rounds to two decimals: 7 kills for 3 deaths, 2.3333, becomes 2.33.
double two_places(double value) { return std::round(value * 100) / 100; }

// The names and accounts a lobby already has: no one is listed twice.
class Roster {
 public:
  // Entries without a username or account are passed over, but "player" must be an object;
  // check_known has made sure of that before a lobby is built.
  explicit Roster(const KnownPlayers& known) {
    for (const json::object& entry : known) {
      const json::object& player = entry.at("player").as_object();
      if (const json::value* name = player.if_contains("username"); name && name->is_string()) {
        names_.emplace(name->as_string());
      }
      if (const json::value* account = player.if_contains("uno"); account && account->is_string()) {
        accounts_.emplace(account->as_string());
      }
    }
  }

  // Looks for both the name and the account before it inserts either, so a refused player leaves
  // the roster unchanged.
  bool take(const MadeUpPlayer& player) {
    if (names_.contains(player.username) || accounts_.contains(player.account)) return false;
    names_.insert(player.username);
    accounts_.insert(player.account);
    return true;
  }

  // Draws strangers until one is free, and each refused one uses up dice draws too. The parts and
  // numbers allow about 4.7 million names, so a repeat is rare in a lobby.
  MadeUpPlayer next_stranger(Dice& dice) {
    for (;;) {
      MadeUpPlayer player = stranger(dice);
      if (take(player)) return player;
    }
  }

 private:
  std::set<std::string> names_;
  std::set<std::string> accounts_;
};

// A made-up entry: the match's members as the known entry has them, a player and their numbers.
json::object made_up_entry(const json::object& match, const MadeUpPlayer& who,
                           const std::string& team, json::object stats) {
  // Starts from the whole known entry so that the row agrees with it on id, map, mode and times;
  // the two erased members belong to the known player and are set anew below.
  json::object entry = match;
  entry.erase("player");
  entry.erase("playerStats");
  const json::value* winners = match.if_contains("winningTeam");
  // Without a winning team given as a string, the copied "result" stays that of the known player.
  // With "axis" as the winner, a row of "allies" gets "loss".
  if (winners != nullptr && winners->is_string()) {
    entry["result"] = winners->as_string() == team ? "win" : "loss";
  }
  entry["playerStats"] = std::move(stats);
  entry["player"] = json::object{{"team", team},
                                 {"rank", who.rank},
                                 {"awards", json::object{}},
                                 {"username", who.username},
                                 {"uno", who.account},
                                 {"clantag", who.clantag}};
  return entry;
}

// The floor of 60 covers missing times (0 - 0) and an end before the start, and it spares the
// callers a division by zero. A match from 1000 to 1540 lasts 540 seconds.
std::int64_t match_seconds(const json::object& match) {
  return std::max<std::int64_t>(
      60, number_in(match, "utcEndSeconds", 0) - number_in(match, "utcStartSeconds", 0));
}

// A multiplayer player's numbers, at about the pace of the known player's match.
json::object multiplayer_stats(Dice& dice, const json::object& known, bool won) {
  const json::object& reference = known.at("playerStats").as_object();
  const std::int64_t seconds = match_seconds(known);
  std::int64_t time_played = seconds;
  // About one player in seventeen has played a shorter time than the match lasted, but never less
  // than a minute.
  if (dice.chance(0.06)) time_played = std::max<std::int64_t>(60, seconds - dice.whole(40, 180));
  // The known player's own time on the field is used, not the match's length, so the pace is right
  // for someone who joined late.
  const double reference_minutes =
      static_cast<double>(std::max<std::int64_t>(60, number_in(reference, "timePlayed", seconds))) /
      60;
  // Kills and deaths together per minute: 20 kills and 16 deaths in 540 seconds give 36 / 9 = 4.
  const double pace =
      static_cast<double>(number_in(reference, "kills", 0) + number_in(reference, "deaths", 0)) /
      reference_minutes;
  const double minutes = static_cast<double>(time_played) / 60;
  const double kd = dice.between(0.45, 1.7) * (won ? 1.1 : 0.9);
  const double engagements = std::max(1.0, std::round(pace * minutes * dice.between(0.6, 1.3)));
  // Splits the engagements so that kills / deaths comes near kd: 36 engagements at 0.8 give 36 *
  // 0.8 / 1.8 = 16 kills and leave 20 deaths. As the share is below 1, the deaths cannot become
  // negative.
  const std::int64_t kills = whole(engagements * kd / (1 + kd));
  std::int64_t deaths = whole(engagements) - kills;
  // A death per round at most.
  const json::value* mode = known.if_contains("mode");
  // The limit comes after the split, so it lowers the deaths and leaves the kills as they are.
  if (mode != nullptr && (*mode == "sd" || *mode == "arena"))
    deaths = std::min<std::int64_t>(deaths, 11);
  const std::int64_t assists = whole(static_cast<double>(kills) * dice.between(0.15, 0.4));
  // Takes 100 per kill and 25 per assist off the known score to find what the objective brought:
  // 2900 points with 20 kills and 6 assists leave 750. A score below that sum counts as 0.
  const double objective = static_cast<double>(std::max<std::int64_t>(
      0, number_in(reference, "score", 0) - number_in(reference, "kills", 0) * 100 -
             number_in(reference, "assists", 0) * 25));
  const std::int64_t score =
      whole(static_cast<double>(kills) * dice.between(80, 120) + static_cast<double>(assists) * 25 +
            objective * dice.between(0.3, 1.7));
  const std::int64_t damage_done = whole(static_cast<double>(kills) * dice.between(100, 135) +
                                         static_cast<double>(assists) * dice.between(25, 55) +
                                         static_cast<double>(deaths) * dice.between(5, 35));
  const std::int64_t damage_taken =
      whole(static_cast<double>(deaths) * dice.between(105, 135) + dice.between(0, 350));
  // The ratio divides by at least 1, so 12 kills without a death give 12. The division by minutes
  // holds because time_played is 60 seconds or more.
  return {{"kills", kills},
          {"deaths", deaths},
          {"kdRatio", two_places(static_cast<double>(kills) /
                                 static_cast<double>(std::max<std::int64_t>(1, deaths)))},
          {"assists", assists},
          {"headshots", whole(static_cast<double>(kills) * dice.between(0.08, 0.25))},
          {"score", score},
          {"scorePerMinute", two_places(static_cast<double>(score) / minutes)},
          {"damageDone", damage_done},
          {"damageTaken", damage_taken},
          {"timePlayed", time_played}};
}

// The regulars of one multiplayer lobby: up to three, the first ones of the pool most likely.
std::vector<MadeUpPlayer> regulars_met(Dice& dice) {
  // The weight falls with the index: 1 for the first regular, 0.5 for index 6 and about 0.15 for
  // index 35.
  std::vector<double> weights;
  for (int i = 0; i < kRegulars; ++i) weights.push_back(1.0 / (1.0 + i / 6.0));
  std::vector<MadeUpPlayer> met;
  const int count = dice.whole(0, 3);
  for (int n = 0; n < count; ++n) {
    const std::size_t index = dice.choose(weights);
    // Weight 0 takes this regular out of the next draws, so nobody is met twice in one lobby.
    weights[index] = 0;
    met.push_back(regular(static_cast<int>(index)));
  }
  return met;
}

// The team a known entry names, or `otherwise` when it names none.
std::string team_of(const json::object& entry, const std::string& otherwise) {
  // A missing team, one that is not a string and an empty one are all treated as no team.
  const json::value* team = entry.at("player").as_object().if_contains("team");
  const json::string* name = team != nullptr ? team->if_string() : nullptr;
  return name != nullptr && !name->empty() ? std::string(*name) : otherwise;
}

// Fills both teams up to the same size, known entries before made-up ones. The shared members of
// the made-up rows and their pace come from the first known entry.
json::array multiplayer_lobby(Dice& dice, const KnownPlayers& known) {
  const json::object& match = known.front();
  // Whole division: 12 players make teams of 6, 4 make teams of 2, and an odd count loses one
  // player.
  const std::int64_t team_size = std::max<std::int64_t>(1, number_in(match, "playerCount", 12) / 2);
  const json::value* winners = match.if_contains("winningTeam");
  Roster roster(known);
  std::vector<MadeUpPlayer> regulars = regulars_met(dice);
  // The known players' team first; the other is the other of "allies" and "axis".
  const std::string own = team_of(match, "allies");
  const std::string other = own == "allies" ? "axis" : "allies";
  json::array players;
  for (const std::string& team : {own, other}) {
    std::int64_t size = 0;
    for (const json::object& entry : known) {
      // An entry that names no team counts as one of the known players' own team.
      if (team_of(entry, own) != team) continue;
      players.push_back(entry);
      ++size;
    }
    const bool won = winners != nullptr && winners->is_string() && winners->as_string() == team;
    for (; size < team_size; ++size) {
      MadeUpPlayer who;
      // The order of the tests matters: back() needs a non-empty list, and take() enters the
      // regular in the roster, so it may run only when the seat is really theirs.
      if (!regulars.empty() && dice.chance(0.5) && roster.take(regulars.back())) {
        who = regulars.back();
        regulars.pop_back();
      } else {
        who = roster.next_stranger(dice);
      }
      players.push_back(made_up_entry(match, who, team, multiplayer_stats(dice, match, won)));
    }
  }
  return players;
}

// A Warzone player's numbers for a squad that ended at `place` of `squads`.
json::object warzone_stats(Dice& dice, const json::object& match, std::int64_t place,
                           std::int64_t squads) {
  const json::value* mode = match.if_contains("mode");
  const bool battle_royale = mode != nullptr && mode->is_string() &&
                             std::string_view(mode->as_string()).starts_with("br_br");
  // 1 for the winners, falling evenly to 1 / squads for the last: place 26 of 50 gives 0.5. It
  // stays above 0 because place is at most squads.
  const double standing =
      1.0 - static_cast<double>(place - 1) / static_cast<double>(std::max<std::int64_t>(1, squads));
  // The power 0.7 lifts the middle places: a standing of 0.5 becomes about 0.62, so in a match of
  // 1500 seconds that squad lasts about 923 before the random factor.
  const double alive =
      std::max(60.0, std::pow(standing, 0.7) * static_cast<double>(match_seconds(match)) *
                         dice.between(0.8, 1.0));
  const std::int64_t kills = whole(dice.unit() * 3 + standing * 7 * (0.6 + dice.unit()));
  std::int64_t deaths = 0;
  // Modes whose name does not start with "br_br" give 2 to 7 deaths. In the others each player
  // outside the winning squad has one or two, and a winner has one in 30% of cases.
  if (!battle_royale) {
    deaths = 2 + dice.below(6);
  } else if (place > 1 || dice.chance(0.3)) {
    deaths = 1 + (place > 1 && dice.chance(0.45) ? 1 : 0);
  }
  const std::int64_t damage_done = kills * 210 + dice.below(900);
  // The score holds 25 points for each squad placed behind this one: 1225 for the first of 50,
  // nothing for the last.
  return {{"kills", kills},
          {"deaths", deaths},
          {"kdRatio", two_places(static_cast<double>(kills) /
                                 static_cast<double>(std::max<std::int64_t>(1, deaths)))},
          {"assists", dice.below(5)},
          {"headshots", whole(static_cast<double>(kills) * dice.between(0.1, 0.3))},
          {"score", kills * 100 + (squads - place) * 25 + dice.below(1500)},
          {"damageDone", damage_done},
          {"damageTaken", deaths * 260 + 250 + dice.below(700)},
          {"timePlayed", whole(alive)},
          {"teamPlacement", place}};
}

json::array warzone_lobby(Dice& dice, const KnownPlayers& known) {
  const json::object& match = known.front();
  const std::int64_t squads = std::max<std::int64_t>(1, number_in(match, "teamCount", 1));
  // 150 players in 50 squads make squads of 3. Without a player count each squad has one player.
  const std::int64_t squad_size =
      std::max<std::int64_t>(1, number_in(match, "playerCount", squads) / squads);
  const std::string known_squad = team_of(match, "team_1");
  // Clamped so that exactly one place is taken out of 1 to squads below.
  const std::int64_t known_place = std::clamp<std::int64_t>(
      number_in(match.at("playerStats").as_object(), "teamPlacement", 1), 1, squads);
  // The other squads' names and places, each place once, in a seeded order.
  std::vector<std::string> other_squads;
  std::vector<std::int64_t> other_places;
  for (std::int64_t i = 1; i <= squads; ++i) {
    const std::string name = "team_" + std::to_string(i);
    // Stops at squads - 1 names. That matters when the known squad has a name outside this series:
    // with "team_77" among 50 squads the others are team_1 to team_49. Names and places thus end
    // up equally many, which the pairing below relies on.
    if (other_squads.size() + 1 < static_cast<std::size_t>(squads) && name != known_squad) {
      other_squads.push_back(name);
    }
    if (i != known_place) other_places.push_back(i);
  }
  // A Fisher-Yates shuffle driven by the lobby's dice; std::shuffle may order the same input
  // differently in another standard library.
  for (std::size_t i = other_places.size(); i > 1; --i) {
    std::swap(other_places[i - 1],
              other_places[static_cast<std::size_t>(dice.below(static_cast<std::int64_t>(i)))]);
  }
  std::vector<std::pair<std::int64_t, std::string>> by_place{{known_place, known_squad}};
  for (std::size_t i = 0; i < other_squads.size(); ++i) {
    by_place.emplace_back(other_places[i], other_squads[i]);
  }
  // Winners first. The places are all different, so the squad names never decide the order.
  std::sort(by_place.begin(), by_place.end());

  Roster roster(known);
  json::array players;
  for (const auto& [place, squad] : by_place) {
    std::int64_t size = 0;
    if (squad == known_squad) {
      for (const json::object& entry : known) players.push_back(entry);
      size = static_cast<std::int64_t>(known.size());
    }
    // Open seats go to strangers alone; regulars turn up in multiplayer lobbies.
    for (; size < squad_size; ++size) {
      players.push_back(made_up_entry(match, roster.next_stranger(dice), squad,
                                      warzone_stats(dice, match, place, squads)));
    }
  }
  return players;
}

// The empty list is refused first, since front() on it would be undefined. In the loop a missing
// id ends the test before the comparison, so at("matchID") on the first entry cannot fail.
void check_known(const KnownPlayers& known) {
  if (known.empty()) throw std::invalid_argument("a lobby needs a known player");
  for (const json::object& entry : known) {
    const json::value* id = entry.if_contains("matchID");
    const json::value* player = entry.if_contains("player");
    const json::value* stats = entry.if_contains("playerStats");
    if (id == nullptr || *id != known.front().at("matchID") || player == nullptr ||
        !player->is_object() || stats == nullptr || !stats->is_object()) {
      throw std::invalid_argument("a known player's match lacks members the lobby needs");
    }
  }
}

}  // namespace

// Copies the entries, so the result does not depend on the histories afterwards. The pointers must
// not be null, and the map orders the ids as text.
std::map<std::string, KnownPlayers> matches_by_id(
    const std::vector<const json::array*>& histories) {
  std::map<std::string, KnownPlayers> matches;
  for (const json::array* history : histories) {
    for (const json::value& match : *history) {
      matches[std::string(match.at("matchID").as_string())].push_back(match.as_object());
    }
  }
  return matches;
}

json::value made_up_lobby(const KnownPlayers& known) {
  check_known(known);
  const std::string_view id = known.front().at("matchID").as_string();
  // Mixing the id into the seed makes each lobby independent of the lobbies asked for before it.
  Dice dice = Dice::splitmix(kLobbySeed ^ id_hash(id));
  const bool warzone =
      known.front().if_contains("gameType") != nullptr && known.front().at("gameType") == "wz";
  return json::object{
      {"status", "success"},
      {"data", json::object{{"allPlayers", warzone ? warzone_lobby(dice, known)
                                                   : multiplayer_lobby(dice, known)}}}};
}

}  // namespace velmora::demo
