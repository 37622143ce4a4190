// Fuzzes the way from a match-history answer to the report on any JSON value:
// the value is merged into an in-memory archive as a fetch merges the API's
// answer, and also read as stats.json; the report page and the CSV are made
// of what the archive then holds, together with rows as earlier versions
// stored them (any 64-bit time, NaN cast to the lowest integer). Whatever the
// server sent, the page's data must be JSON that the page's script reads (no
// NaN, no infinity), and no text cell of the CSV may begin the way a
// spreadsheet formula does.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/report/lifetime_figures.hpp"
#include "tool/report/match_csv.hpp"
#include "tool/report/match_figures.hpp"
#include "tool/report/page.hpp"
#include "velmora/json.hpp"
#include "velmora/response_record.hpp"

namespace {

namespace json = boost::json;
using velmora::fuzz::require;
using velmora::tool::ArchivedMatch;

// A fixed moment for the page's header (2026-12-03 22:40 UTC).
constexpr std::int64_t kMadeAt = 1796337600;

// The player key as a fetch settles it: the answer's data.username when that
// is a text (the server's spelling keys the archive), else a name of ours.
std::string player_of(const json::value& input) {
  const json::object* data = velmora::success_data(input);
  const json::value* username = data != nullptr ? data->if_contains("username") : nullptr;
  if (username != nullptr && username->is_string() && !username->get_string().empty()) {
    return std::string(username->get_string());
  }
  return "Kestrel#4820175";
}

// A time as versions before the range check stored it: integers as they
// came, uint64 wrapped, reals cast the way x86 casts what does not fit.
std::int64_t stored_time(const json::value& number) {
  if (const auto* integer = number.if_int64()) return *integer;
  if (const auto* integer = number.if_uint64()) return static_cast<std::int64_t>(*integer);
  const double real = number.get_double();
  if (real >= -0x1p63 && real < 0x1p63) return static_cast<std::int64_t>(real);
  return std::numeric_limits<std::int64_t>::min();
}

// The history the answer is merged as: Warzone when its first match's mode is
// a battle royale one ("br_..."), as in Warzone's answers; else multiplayer.
velmora::tool::HistoryKind kind_of(const json::value& input) {
  const json::array* matches = velmora::history_matches(input);
  const json::object* first =
      matches != nullptr && !matches->empty() ? matches->front().if_object() : nullptr;
  const json::value* mode = first != nullptr ? first->if_contains("mode") : nullptr;
  if (mode != nullptr && mode->is_string() && mode->get_string().starts_with("br_")) {
    return {"mw", "wz"};
  }
  return {};
}

// The matches of the answer with a numeric start as rows of earlier versions,
// whose times were not checked; identifiers apart from the archive's own.
// Every other one is a Warzone row, with the answer's teamPlacement as it came.
std::vector<ArchivedMatch> earlier_rows(const json::value& input, const std::string& player) {
  std::vector<ArchivedMatch> rows;
  const json::array* matches = velmora::history_matches(input);
  if (matches == nullptr) return rows;
  for (const json::value& element : *matches) {
    const json::object* match = element.if_object();
    const json::value* start = match != nullptr ? match->if_contains("utcStartSeconds") : nullptr;
    if (start == nullptr || !start->is_number()) continue;
    const json::value* end = match->if_contains("utcEndSeconds");
    ArchivedMatch row;
    row.player = player;
    row.match_id = "earlier-" + std::to_string(rows.size());
    if (rows.size() % 2 == 1) row.mode_type = "wz";
    row.start_seconds = stored_time(*start);
    row.end_seconds = end != nullptr && end->is_number() ? stored_time(*end) : row.start_seconds;
    if (const json::value* mode = match->if_contains("mode"); mode && mode->is_string()) {
      row.mode = std::string(mode->get_string());
    }
    const json::value* stats = match->if_contains("playerStats");
    if (const json::object* numbers = stats != nullptr ? stats->if_object() : nullptr) {
      row.kills = velmora::number_of(numbers->if_contains("kills"));
      row.deaths = velmora::number_of(numbers->if_contains("deaths"));
      row.api_kd_ratio = velmora::number_of(numbers->if_contains("kdRatio"));
      row.score_per_minute = velmora::number_of(numbers->if_contains("scorePerMinute"));
      row.damage_done = velmora::number_of(numbers->if_contains("damageDone"));
      row.placement = velmora::number_of(numbers->if_contains("teamPlacement"));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool all_finite(const json::value& value) {
  if (const double* number = value.if_double()) return std::isfinite(*number);
  if (const json::array* array = value.if_array()) {
    for (const json::value& element : *array) {
      if (!all_finite(element)) return false;
    }
  }
  if (const json::object* object = value.if_object()) {
    for (const auto& member : *object) {
      if (!all_finite(member.value())) return false;
    }
  }
  return true;
}

void check_page_data(const std::string& page) {
  const std::string_view open = "<script type=\"application/json\" id=\"report-data\">";
  const std::size_t start = page.find(open);
  require(start != std::string::npos, "the page has no data element");
  const std::size_t end = page.find("</script>", start);
  require(end != std::string::npos, "the data element is not closed");
  json::value data;
  try {
    data = velmora::parse_json(
        std::string_view(page).substr(start + open.size(), end - start - open.size()));
  } catch (const velmora::JsonError&) {
    require(false, "the page's data is no JSON");
  }
  require(all_finite(data), "the page's data holds NaN or an infinity");
}

// The fields of an RFC 4180 text, row by row; aborts on a text that is none.
std::vector<std::vector<std::string>> csv_rows(std::string_view csv) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    std::string& field = rows.back().back();
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      require(field.empty(), "a quote inside an unquoted field");
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      rows.emplace_back(1);
      ++i;
    } else {
      require(c != '\r' && c != '\n', "a line break outside quotes");
      field += c;
    }
  }
  require(!quoted, "a quoted field is not closed");
  require(rows.back().size() == 1 && rows.back().front().empty(), "no CRLF after the last row");
  rows.pop_back();
  return rows;
}

void check_csv(const std::string& csv, std::size_t matches) {
  static const std::set<std::string_view> number_columns = {
      "duration_seconds", "kills",    "deaths",      "kd",           "api_kd_ratio", "score",
      "score_per_minute", "accuracy", "damage_done", "damage_taken", "headshots",    "assists",
      "placement"};
  const std::vector<std::vector<std::string>> rows = csv_rows(csv);
  require(rows.size() == matches + 1, "not one CSV row per match");
  const auto columns = velmora::tool::match_csv_columns();
  for (const std::vector<std::string>& row : rows) {
    require(row.size() == columns.size(), "a CSV row of another width");
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string& cell = row[i];
      if (number_columns.contains(columns[i])) {
        if (&row == &rows.front() || cell.empty()) continue;
        double number = 0;
        const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), number);
        require(error == std::errc() && end == cell.data() + cell.size() && std::isfinite(number),
                "a number cell holds no finite number");
      } else {
        require(cell.empty() ||
                    std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos,
                "a text cell begins like a formula");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  json::value input;
  try {
    input = velmora::parse_json(velmora::fuzz::as_text(data, size));
  } catch (const velmora::JsonError&) {
    return 0;
  }
  const std::string player = player_of(input);
  velmora::tool::MatchArchive archive(":memory:");
  try {
    archive.merge(player, input, kind_of(input));
  } catch (const velmora::tool::ArchiveError&) {
    // More matches than a page holds: refused whole, as the tool refuses it.
    require(archive.count() == 0, "a refused merge left matches behind");
    return 0;
  }
  std::vector<ArchivedMatch> matches;
  archive.for_each_match([&matches](const ArchivedMatch& match) { matches.push_back(match); });
  for (const ArchivedMatch& match : matches) {
    require(velmora::tool::is_match_time(match.start_seconds) &&
                velmora::tool::is_match_time(match.end_seconds),
            "the archive took a time that is no match time");
  }
  for (ArchivedMatch& row : earlier_rows(input, player)) matches.push_back(std::move(row));

  std::vector<velmora::tool::PlayerReport> players = velmora::tool::reports_by_player(matches);
  // The answer read as stats.json: the first player's lifetime snapshot.
  const json::object* answer = velmora::success_data(input);
  const json::value* lifetime = answer != nullptr ? answer->if_contains("lifetime") : nullptr;
  if (!players.empty() && lifetime != nullptr) {
    players.front().snapshots.push_back({kMadeAt, player, *lifetime});
  }
  check_page_data(velmora::tool::report_page(players, kMadeAt));
  check_csv(velmora::tool::matches_csv(matches), matches.size());
  return 0;
}
