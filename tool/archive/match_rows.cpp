/*
 * Turns a match's JSON value into an ArchivedMatch, and carries such rows into and out of the
 * database. match_row checks the identifier and times before it fills anything; bind_match_row
 * then supplies the parameters that the insert and update statements number, and read_match_row
 * rebuilds a row from a select. kNumberColumns drives the binding, the reading and the SQL text
 * alike, so its order decides parameter numbers and column positions together. Changing a column
 * means keeping the parameter constants, match_columns(), bind_row and read_row in step.
 */
#include "tool/archive/match_rows.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <utility>

#include "tool/archive/match_loadouts.hpp"
#include "tool/archive/postgres.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

// The parameters of insert_match_sql and update_match_sql past the first seven.
constexpr std::size_t kFirstNumberParameter = 8;
// With 12 number columns, the numbers take parameters 8 to 19, the JSON 20, and the weapons,
// title, mode type and team count 21 to 24.
constexpr int kJsonParameter = static_cast<int>(kFirstNumberParameter + kNumberColumns.size());
constexpr int kWeaponsParameter = kJsonParameter + 1;
constexpr int kTitleParameter = kJsonParameter + 2;
constexpr int kModeTypeParameter = kJsonParameter + 3;
constexpr int kTeamCountParameter = kJsonParameter + 4;

// The whole epoch seconds of a number that is a match time (is_match_time; a
// real is cut to whole seconds), or nothing. A real is compared before the
// cast: NaN, infinities and reals beyond int64 have no integer to become.
std::optional<std::int64_t> match_time(const json::value& value) {
  if (const auto* number = value.if_int64()) {
    if (is_match_time(*number)) return *number;
  } else if (const auto* number = value.if_uint64()) {
    // The bound is tested while the number is still unsigned, so the cast below cannot turn a huge
    // value into a negative one.
    if (*number <= static_cast<std::uint64_t>(kLastMatchSecond) &&
        is_match_time(static_cast<std::int64_t>(*number))) {
      return static_cast<std::int64_t>(*number);
    }
  } else if (const auto* number = value.if_double()) {
    // The upper bound is one second past the last and exclusive: a real within the last second,
    // such as last + 0.5, is cut to that second and still counts.
    if (*number >= static_cast<double>(kFirstMatchSecond) &&
        *number < static_cast<double>(kLastMatchSecond) + 1) {
      return static_cast<std::int64_t>(*number);
    }
  }
  return std::nullopt;
}

// Missing, null and non-text members all become the empty string, which the insert and update
// statements store as NULL for mode, map and result.
std::string text_of(const json::value* value) {
  if (value == nullptr) return {};
  if (const auto* text = value->if_string()) return std::string(*text);
  return {};
}

// A text or whole-number identifier, as the API writes ids either way.
std::optional<std::string> identifier_of(const json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* text = value->if_string()) {
    if (text->empty()) return std::nullopt;
    return std::string(*text);
  }
  // The number 42 and the text "42" give the same identifier. A real gives none, since only the
  // two integer kinds are tried.
  if (const auto* number = value->if_int64()) return std::to_string(*number);
  if (const auto* number = value->if_uint64()) return std::to_string(*number);
  return std::nullopt;
}

const json::object* player_of(const json::value& match) {
  const json::object* object = match.if_object();
  const json::value* player = object != nullptr ? object->if_contains("player") : nullptr;
  return player != nullptr ? player->if_object() : nullptr;
}

// Both archives bind and read a row alike; only their query types differ.
template <typename Query>
void bind_row(Query& query, const ArchivedMatch& row, std::string_view json) {
  // Parameters count from 1, whereas the result columns in read_row count from 0.
  query.bind(1, row.player).bind(2, row.match_id);
  query.bind(3, row.start_seconds).bind(4, row.end_seconds);
  query.bind(5, row.mode).bind(6, row.map).bind(7, row.result);
  for (std::size_t i = 0; i < kNumberColumns.size(); ++i) {
    query.bind(static_cast<int>(kFirstNumberParameter + i), row.*kNumberColumns[i].member);
  }
  query.bind(kJsonParameter, json);
  query.bind(kWeaponsParameter, weapons_text(row.weapons));
  query.bind(kTitleParameter, row.title);
  query.bind(kModeTypeParameter, row.mode_type);
  query.bind(kTeamCountParameter, row.team_count);
}

// Reads by position, so the select must list exactly the order of match_columns(): 0 to 6 the
// leading fields, 7 to 18 the numbers, 19 weapons, 20 title, 21 mode type, 22 team count. The JSON
// text has a parameter but no place here, which is why these positions are not simply the
// parameter numbers less one.
template <typename Query>
ArchivedMatch read_row(const Query& query) {
  ArchivedMatch row;
  row.player = query.text(0);
  row.match_id = query.text(1);
  row.start_seconds = query.integer(2);
  row.end_seconds = query.integer(3);
  row.mode = query.text(4);
  row.map = query.text(5);
  row.result = query.text(6);
  for (std::size_t i = 0; i < kNumberColumns.size(); ++i) {
    row.*kNumberColumns[i].member = query.number(static_cast<int>(7 + i));
  }
  const int after_numbers = static_cast<int>(7 + kNumberColumns.size());
  row.weapons = weapons_of_text(query.text(after_numbers));
  row.title = query.text(after_numbers + 1);
  row.mode_type = query.text(after_numbers + 2);
  row.team_count = query.number(after_numbers + 3);
  return row;
}

}  // namespace

std::optional<ArchivedMatch> match_row(std::string_view player, const json::value& element,
                                       const HistoryKind& kind) {
  const json::object* match = element.if_object();
  if (match == nullptr) return std::nullopt;
  std::optional<std::string> id = identifier_of(match->if_contains("matchID"));
  const json::value* start_value = match->if_contains("utcStartSeconds");
  const json::value* end_value = match->if_contains("utcEndSeconds");
  // Only a missing or non-numeric end falls back to the start. A numeric end outside the match
  // times is kept, yields no time below and so refuses the whole match.
  if (end_value == nullptr || !end_value->is_number()) end_value = start_value;
  const std::optional<std::int64_t> start =
      start_value != nullptr ? match_time(*start_value) : std::nullopt;
  const std::optional<std::int64_t> end =
      end_value != nullptr ? match_time(*end_value) : std::nullopt;
  if (!id || !start || !end) return std::nullopt;
  ArchivedMatch row;
  row.player = std::string(player);
  row.title = kind.title;
  row.mode_type = kind.mode_type;
  row.match_id = std::move(*id);
  row.start_seconds = *start;
  row.end_seconds = *end;
  row.mode = text_of(match->if_contains("mode"));
  row.map = text_of(match->if_contains("map"));
  row.result = text_of(match->if_contains("result"));
  row.weapons = match_weapons(element);
  row.team_count = number_of(match->if_contains("teamCount"));
  const json::value* stats = match->if_contains("playerStats");
  // Without a playerStats object the row is still archived; its numbers just stay as a new
  // ArchivedMatch has them.
  if (const json::object* numbers = stats != nullptr ? stats->if_object() : nullptr) {
    for (const NumberColumn& number : kNumberColumns) {
      row.*number.member = number_of(numbers->if_contains(number.key));
    }
  }
  return row;
}

std::optional<std::string> match_account(const json::value& match) {
  const json::object* player = player_of(match);
  return player != nullptr ? identifier_of(player->if_contains("uno")) : std::nullopt;
}

std::optional<std::string> match_username(const json::value& match) {
  const json::object* player = player_of(match);
  // Unlike the account, a username must be text: a number here counts as no name.
  const std::string name = player != nullptr ? text_of(player->if_contains("username")) : "";
  if (name.empty()) return std::nullopt;
  return name;
}

// match_columns() builds on this list, so a column added here would also appear in the version 3
// layout; team_count is appended there instead.
std::string version_three_match_columns() {
  std::string columns = "player, match_id, start_seconds, end_seconds, mode, map, result";
  for (const NumberColumn& number : kNumberColumns) columns += std::string(", ") + number.column;
  return columns + ", weapons, title, mode_type";
}

std::string match_columns() { return version_three_match_columns() + ", team_count"; }

// Numbered parameters let the column order differ from the binding order: match_json is the last
// column but takes ?20. The conflict key spans player, title, mode type and match id, so the same
// match id under another title makes a row of its own.
std::string insert_match_sql() {
  std::string numbers;
  for (std::size_t i = 0; i < kNumberColumns.size(); ++i) {
    numbers += ", ?" + std::to_string(kFirstNumberParameter + i);
  }
  return "INSERT INTO matches (" + match_columns() +
         ", match_json) VALUES (?1, ?2, ?3, ?4, NULLIF(?5, ''), NULLIF(?6, ''), NULLIF(?7, '')" +
         numbers + ", ?" + std::to_string(kWeaponsParameter) + ", ?" +
         std::to_string(kTitleParameter) + ", ?" + std::to_string(kModeTypeParameter) + ", ?" +
         std::to_string(kTeamCountParameter) + ", ?" + std::to_string(kJsonParameter) +
         ") ON CONFLICT (player, title, mode_type, match_id) DO NOTHING";
}

// Uses the same 24 parameters as the insert, so one bind_match_row serves both. The four key
// fields appear only in the WHERE clause and are never rewritten.
std::string update_match_sql() {
  std::string sql =
      "UPDATE matches SET start_seconds = ?3, end_seconds = ?4, mode = NULLIF(?5, ''), "
      "map = NULLIF(?6, ''), result = NULLIF(?7, '')";
  for (std::size_t i = 0; i < kNumberColumns.size(); ++i) {
    sql += ", " + std::string(kNumberColumns[i].column) + " = ?" +
           std::to_string(kFirstNumberParameter + i);
  }
  return sql + ", weapons = ?" + std::to_string(kWeaponsParameter) + ", team_count = ?" +
         std::to_string(kTeamCountParameter) + ", match_json = ?" + std::to_string(kJsonParameter) +
         " WHERE player = ?1 AND match_id = ?2 AND title = ?" + std::to_string(kTitleParameter) +
         " AND mode_type = ?" + std::to_string(kModeTypeParameter);
}

// No weapons gives "[]", which weapons_of_text reads back as an empty list.
std::string weapons_text(const std::vector<std::string>& weapons) {
  json::array list;
  for (const std::string& weapon : weapons) list.emplace_back(weapon);
  return json::serialize(list);
}

std::vector<std::string> weapons_of_text(std::string_view text) {
  boost::system::error_code error;
  const json::value list = json::parse(text, error);
  std::vector<std::string> weapons;
  if (error || !list.is_array()) return weapons;
  // Entries that are not text are skipped one by one: ["a", 3, "b"] gives a and b.
  for (const json::value& weapon : list.get_array()) {
    if (weapon.is_string()) weapons.emplace_back(weapon.get_string());
  }
  return weapons;
}

void bind_match_row(sqlite::Query& query, const ArchivedMatch& row, std::string_view json) {
  bind_row(query, row, json);
}

void bind_match_row(postgres::Query& query, const ArchivedMatch& row, std::string_view json) {
  bind_row(query, row, json);
}

ArchivedMatch read_match_row(const sqlite::Query& query) { return read_row(query); }

ArchivedMatch read_match_row(const postgres::Query& query) { return read_row(query); }

}  // namespace velmora::tool
