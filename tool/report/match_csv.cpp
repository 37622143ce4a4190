#include "tool/report/match_csv.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "tool/report/match_figures.hpp"
#include "tool/report/number_text.hpp"
#include "tool/report/warzone_figures.hpp"
#include "velmora/replacements.hpp"

namespace velmora::tool {
namespace {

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
  const std::optional<double> kd = match_kd(match);
  if (!kd || !std::isfinite(*kd * 10000)) return kd;
  return std::round(*kd * 10000) / 10000;
}

void append_row(std::string& out, std::span<const std::string> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::span<const std::string_view> match_csv_columns() { return kColumns; }

std::string title_word(const ArchivedMatch& match) {
  if (match.mode_type == "mp") return match.title;
  if (is_warzone(match)) return match.mode_type;
  // No history the tool fetches; both parts, so that nothing is lost.
  return match.title + "/" + match.mode_type;
}

std::string spreadsheet_text(std::string_view text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) {
    return std::string(text);
  }
  return "'" + std::string(text);
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string matches_csv(std::span<const ArchivedMatch> matches) {
  std::vector<const ArchivedMatch*> ordered;
  ordered.reserve(matches.size());
  for (const ArchivedMatch& match : matches) ordered.push_back(&match);
  std::sort(ordered.begin(), ordered.end(), [](const ArchivedMatch* a, const ArchivedMatch* b) {
    return std::tie(a->player, a->start_seconds, a->match_id) <
           std::tie(b->player, b->start_seconds, b->match_id);
  });

  std::string out;
  out.reserve(64 + matches.size() * 160);
  append_row(out, std::vector<std::string>(kColumns.begin(), kColumns.end()));
  std::array<std::string, kColumns.size()> fields;
  for (const ArchivedMatch* match : ordered) {
    const std::optional<std::int64_t> placement = placement_of(*match);
    const bool has_end = match->end_seconds >= match->start_seconds && match->end_seconds > 0;
    fields = {spreadsheet_text(match->player),
              spreadsheet_text(match->match_id),
              spreadsheet_text(iso8601_utc(match->start_seconds)),
              has_end ? std::to_string(seconds_between(match->start_seconds, match->end_seconds))
                      : std::string(),
              spreadsheet_text(display_name_or_text(match->mode)),
              spreadsheet_text(display_name_or_text(match->map)),
              spreadsheet_text(match->result),
              shortest_number(match->kills),
              shortest_number(match->deaths),
              shortest_number(rounded_kd(*match)),
              shortest_number(match->api_kd_ratio),
              shortest_number(match->score),
              shortest_number(match->score_per_minute),
              shortest_number(match->accuracy),
              shortest_number(match->damage_done),
              shortest_number(match->damage_taken),
              shortest_number(match->headshots),
              shortest_number(match->assists),
              spreadsheet_text(title_word(*match)),
              placement ? std::to_string(*placement) : std::string()};
    append_row(out, fields);
  }
  return out;
}

}  // namespace velmora::tool
