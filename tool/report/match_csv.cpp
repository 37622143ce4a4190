/*
 * Turns matches into CSV text held in one string. matches_csv sorts pointers to the matches,
 * writes the header from kColumns and lets append_row add each match to the same string. Text
 * fields pass through append_text, which adds the formula apostrophe and the quotes; numbers pass
 * through append_number or std::to_chars and need neither. An unknown value adds nothing between
 * its commas, so every row keeps the same number of fields.
 */
#include "tool/report/match_csv.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <tuple>
#include <vector>

#include "tool/report/match_figures.hpp"
#include "tool/report/number_text.hpp"
#include "tool/report/warzone_figures.hpp"
#include "velmora/internal/replacements.hpp"

namespace velmora::tool {
namespace {

// append_row writes its fields by position, so a column added, moved or removed here needs the
// same change there.
constexpr std::array<std::string_view, 20> kColumns = {"player",
                                                       "match_id",
                                                       "start_utc",
                                                       "duration_seconds",
                                                       "mode",
                                                       "map",
                                                       "result",
                                                       "kills",
                                                       "deaths",
                                                       "kd",
                                                       "api_kd_ratio",
                                                       "score",
                                                       "score_per_minute",
                                                       "accuracy",
                                                       "damage_done",
                                                       "damage_taken",
                                                       "headshots",
                                                       "assists",
                                                       "title",
                                                       "placement"};

// K/D to four decimals: kills over deaths has no end of digits otherwise. A
// K/D too large for that has no fraction to round.
std::optional<double> rounded_kd(const ArchivedMatch& match) {
  // With 20 kills and 6 deaths, 3.33333... becomes 33333.33..., rounds to 33333 and comes out as
  // 3.3333. The finite check is on the product, since a huge K/D can overflow only once it is
  // multiplied.
  const std::optional<double> kd = match_kd(match);
  if (!kd || !std::isfinite(*kd * 10000)) return kd;
  return std::round(*kd * 10000) / 10000;
}

// Whether a spreadsheet would run the text as a formula.
bool formula_like(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

bool needs_quotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

// csv_field(spreadsheet_text(text)) appended to `out` without a string of its own.
void append_text(std::string& out, std::string_view text) {
  // Decided on the text without its apostrophe, which itself never calls for quotes. The
  // apostrophe goes inside the opening quote, so that it is the first character of the field's
  // value.
  const bool quoted = needs_quotes(text);
  if (quoted) out += '"';
  if (formula_like(text)) out += '\'';
  if (!quoted) {
    out += text;
    return;
  }
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// shortest_number(value) appended to `out`: digits never need quotes.
void append_number(std::string& out, std::optional<double> value) {
  // A missing, NaN or infinite number leaves the field empty; the caller writes the comma either
  // way.
  if (!value || !std::isfinite(*value)) return;
  // The shortest text of a double takes at most 24 characters, as in -2.2250738585072014e-308.
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *value);
  if (error == std::errc()) out.append(buffer, end);
}

void append_row(std::string& out, const ArchivedMatch& match) {
  append_text(out, match.player);
  out += ',';
  append_text(out, match.match_id);
  out += ',';
  append_text(out, iso8601_utc(match.start_seconds));
  out += ',';
  // An end of zero or below, or one before the start, counts as unknown. An end equal to the start
  // is a duration of 0.
  if (match.end_seconds >= match.start_seconds && match.end_seconds > 0) {
    char buffer[24];
    const auto [end, error] = std::to_chars(
        buffer, buffer + sizeof buffer, seconds_between(match.start_seconds, match.end_seconds));
    if (error == std::errc()) out.append(buffer, end);
  }
  out += ',';
  append_text(out, display_name_or_text(match.mode));
  out += ',';
  append_text(out, display_name_or_text(match.map));
  out += ',';
  append_text(out, match.result);
  // In the order of kColumns from kills to assists; only the K/D is worked out here.
  for (const std::optional<double> number :
       {match.kills, match.deaths, rounded_kd(match), match.api_kd_ratio, match.score,
        match.score_per_minute, match.accuracy, match.damage_done, match.damage_taken,
        match.headshots, match.assists}) {
    out += ',';
    append_number(out, number);
  }
  out += ',';
  append_text(out, title_word(match));
  out += ',';
  // The last field: without a place, the row ends right after its comma.
  if (const std::optional<std::int64_t> placement = placement_of(match)) {
    out += std::to_string(*placement);
  }
  out += "\r\n";
}

}  // namespace

// The span views a constant of static storage, so callers may keep it.
std::span<const std::string_view> match_csv_columns() { return kColumns; }

std::string title_word(const ArchivedMatch& match) {
  if (match.mode_type == "mp") return match.title;
  if (is_warzone(match)) return match.mode_type;
  // No history the tool fetches; both parts, so that nothing is lost.
  return match.title + "/" + match.mode_type;
}

std::string spreadsheet_text(std::string_view text) {
  if (!formula_like(text)) return std::string(text);
  return "'" + std::string(text);
}

// append_text repeats these quoting rules for the export, so a change here belongs there too.
std::string csv_field(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string matches_csv(std::span<const ArchivedMatch> matches) {
  // Sorting pointers leaves the caller's span in its order and copies no match; they are used only
  // during this call.
  std::vector<const ArchivedMatch*> ordered;
  ordered.reserve(matches.size());
  for (const ArchivedMatch& match : matches) ordered.push_back(&match);
  // Match ids compare as text, so "10" comes before "9". Rows alike in all three keys have no
  // fixed order, as std::sort is not stable.
  std::sort(ordered.begin(), ordered.end(), [](const ArchivedMatch* a, const ArchivedMatch* b) {
    return std::tie(a->player, a->start_seconds, a->match_id) <
           std::tie(b->player, b->start_seconds, b->match_id);
  });

  std::string out;
  // Only a guess at the size: a longer text makes the string grow.
  out.reserve(64 + matches.size() * 160);
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (i > 0) out += ',';
    // Column names are added as they are, so a new one must not need quotes.
    out += kColumns[i];
  }
  out += "\r\n";
  for (const ArchivedMatch* match : ordered) append_row(out, *match);
  return out;
}

}  // namespace velmora::tool
