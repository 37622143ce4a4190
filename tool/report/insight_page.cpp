/*
 * Writes the insights part of a report page as HTML from figures that are already worked out:
 * records, streaks, this week and month against the last, and bar charts of K/D by hour, weekday
 * and match of a session. insights_part drives it: its helpers add their pieces in reading order,
 * and the charts go through PageWriter's figure() with their data, a caption and a table of the
 * same groups. Figures and sentences carry a data-field name, with a prefix in a Warzone part.
 * record_matches stands apart and lists the matches that the records point to.
 */
#include "tool/report/insight_page.hpp"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cmath>
#include <optional>
#include <string>

#include "tool/report/local_calendar.hpp"
#include "tool/report/number_text.hpp"
#include "tool/report/warzone_figures.hpp"

namespace velmora::tool {
namespace {

// The rules the page states, in the words it states them.
static_assert(kKdRecordDeaths == 5 && kEnoughMatches == 30);

bool is_warzone_part(const InsightSource& source) { return source.kind == PlayKind::kWarzone; }

// A data-field of the part: a Warzone part's begin with "wz-".
std::string field_name(const InsightSource& source, std::string_view name) {
  // "record-kd" becomes "wz-record-kd" in a Warzone part, so the two kinds of part do not share a
  // field name.
  return (is_warzone_part(source) ? "wz-" : "") + std::string(name);
}

// The text is escaped here, so callers pass plain text; markup would show up as characters.
Html field_span(const InsightSource& source, std::string_view name, std::string_view text) {
  return "<span data-field=\"" + escape_html(field_name(source, name)) + "\">" + escape_html(text) +
         "</span>";
}

// The part's heading is of the level of the section's parts; its own headings one below.
Html heading(const InsightSource& source, std::string_view text, bool inner = true) {
  const bool lower = is_warzone_part(source) == inner;
  const bool lowest = is_warzone_part(source) && inner;
  const Html open = lowest ? Html("<h5>") : lower ? Html("<h4>") : Html("<h3>");
  const Html close = lowest ? Html("</h5>") : lower ? Html("</h4>") : Html("</h3>");
  return open + escape_html(text) + close;
}

// One record: what it is, its value marked with its field, and its match linked to the match's row.
struct RecordRow {
  std::string_view name;
  std::string_view field;
  // Refers into the source's records, so a row must not outlive the source.
  const std::optional<Record>& record;
  // Gets the match as well as the number, because a place is worded from the match itself while
  // the other records need only the value.
  std::string (*value_text)(const ArchivedMatch& match, double value);
};

std::string count_value(const ArchivedMatch&, double value) { return count_text(value); }
std::string kd_value(const ArchivedMatch&, double value) { return fixed_number(value, 2); }
std::string place_value(const ArchivedMatch& match, double) { return placement_text(match); }

void records_table(Html& out, const InsightSource& source) {
  const Records& records = source.insights.records;
  std::vector<RecordRow> rows = {
      {"Most kills", "record-kills", records.kills, count_value},
      {"Best K/D (at least 5 deaths)", "record-kd", records.kd, kd_value},
      {"Highest score", "record-score", records.score, count_value},
      {"Most damage", "record-damage", records.damage, count_value},
  };
  // Place and kills in a win are Warzone records, so a multiplayer part has four rows and a
  // Warzone part six.
  if (is_warzone_part(source)) {
    rows.push_back({"Best place", "record-placement", records.placement, place_value});
    rows.push_back(
        {"Most kills in a win", "record-kills-in-win", records.kills_in_win, count_value});
  }
  std::vector<std::vector<Cell>> cells;
  for (const RecordRow& row : rows) {
    // The index is checked before it is used: one beyond the list of matches would read past its
    // end. Such a record is shown like a missing one.
    if (!row.record || row.record->match >= source.matches.size()) {
      // The field is written even without a record, holding a dash, so parts of one kind have the
      // same field names whatever was played.
      cells.push_back({row.name, "No match yet", field_span(source, row.field, "\u2013")});
      continue;
    }
    const ArchivedMatch& match = source.matches[row.record->match];
    // The link finds its target only if the table of matches builds its row ids with match_row_id
    // from the same section and index, so records and table must count over the same list.
    cells.push_back(
        {row.name,
         Cell("<a href=\"#" + match_row_id(source.section, row.record->match) + "\">" +
                  time_html(match.start_seconds) + "</a> " + escape_html(group_name(match.mode)),
              "wrap"),
         field_span(source, row.field, row.value_text(match, row.record->value))});
  }
  // The 5 deaths in this note and in the row's name repeat kKdRecordDeaths in words; the
  // static_assert at the top stops the build if the constant changes without them.
  out += heading(source, "Records") + "<div class=\"panel scroll\">" +
         table({"Record", "Match", "Best"}, cells, 2) +
         "</div><p class=\"note\">A K/D record counts only matches with at least 5 deaths, so "
         "that one short match does not hold it. Each record links to its match in the table of "
         "matches below.</p>";
}

void streaks_table(Html& out, const InsightSource& source) {
  const Streaks& streaks = source.insights.streaks;
  struct Row {
    std::string_view name;
    std::string_view field;
    const Streak& streak;
  };
  std::vector<Row> rows;
  // Wins in a row are counted for multiplayer only; in a Warzone part the row would stay at zero.
  if (!is_warzone_part(source)) rows.push_back({"Wins in a row", "streak-wins", streaks.wins});
  rows.push_back({"Matches in a row with a K/D of 1 or more", "streak-kd", streaks.kd_one_or_more});
  rows.push_back({"Days in a row with a match", "streak-days", streaks.days});
  std::vector<std::vector<Cell>> cells;
  for (const Row& row : rows) {
    const std::string field(row.field);
    // "streak-kd" gives the two fields "streak-kd-longest" and "streak-kd-current".
    cells.push_back({row.name,
                     field_span(source, field + "-longest", whole_count(row.streak.longest)),
                     field_span(source, field + "-current", whole_count(row.streak.current))});
  }
  // The counting rules are repeated here in words, so a change to how streaks are counted needs a
  // change to this text as well.
  out += heading(source, "Streaks") + "<div class=\"panel scroll\">" +
         table({"Streak", "Longest", "Now"}, cells, 1) +
         "</div><p class=\"note\">A match without a known result, or without kills and deaths, "
         "neither adds to a run of wins or of K/D nor ends it. Days are calendar days; a run of "
         "days goes on while its last day is the day of the report's newest match or the day "
         "before.</p>";
}

// "K/D 1.12, up 0.08 on last week": the values as shown, and the change between them.
std::string change_text(std::string_view name, std::optional<double> now,
                        std::optional<double> before, int decimals, std::string_view unit,
                        std::string_view step_unit, std::string_view period,
                        std::string_view last_period) {
  // Rounds first and drops what is not finite, so the change fits the figures as shown. With 1.124
  // now and 1.036 before at 2 decimals it compares 1.12 with 1.04 and says up 0.08; the raw
  // difference, 0.088, would have become 0.09.
  const auto shown = [&](std::optional<double> value) -> std::optional<double> {
    if (!value) return std::nullopt;
    const double kept = rounded(*value, decimals);
    return std::isfinite(kept) ? std::optional(kept) : std::nullopt;
  };
  const std::optional<double> current = shown(now), previous = shown(before);
  if (!current) return std::string(name) + ": no matches " + std::string(period);
  std::string text = std::string(name) + " " + fixed_number(current, decimals) + std::string(unit);
  if (!previous) return text + "; no matches " + std::string(last_period) + " to compare with";
  // Rounded again, because subtracting two rounded doubles can leave a tail in the last digits.
  const double change = rounded(*current - *previous, decimals);
  // Two finite values can lie further apart than a double can hold; then the current value stands
  // alone.
  if (!std::isfinite(change)) return text;
  // Holds when both values round alike: 1.121 against 1.119 is 1.12 both times, so no change is
  // told.
  if (change == 0) return text + ", the same as " + std::string(last_period);
  // The word gives the direction, so the number goes without a sign. Value and change have units
  // of their own: a win rate of 55% against 50% is up 5 points, not up 5%.
  return text + (change > 0 ? ", up " : ", down ") + fixed_number(std::fabs(change), decimals) +
         std::string(step_unit) + " on " + std::string(last_period);
}

// The counts are unsigned, so the smaller is taken from the larger and the words tell the
// direction. 5 against 8 gives 3 fewer, where 5 - 8 would wrap round to a huge number.
std::string matches_change(std::size_t now, std::size_t before, std::string_view last_period) {
  const std::string text = matches_text(now) + ", ";
  if (now == before) return text + "as many as " + std::string(last_period);
  return text + whole_count(now > before ? now - before : before - now) +
         (now > before ? " more than " : " fewer than ") + std::string(last_period);
}

// The prefix begins the field names: "week" gives "week-matches", "week-win-rate", "week-kd" and
// "week-spm". period and last_period land in the middle of sentences, so they are passed in lower
// case.
void comparison_list(Html& out, const InsightSource& source, const PeriodComparison& periods,
                     std::string_view prefix, std::string_view title, std::string_view period,
                     std::string_view last_period) {
  const FormTally& now = periods.current;
  const FormTally& before = periods.previous;
  const std::string key(prefix);
  const auto item = [&](std::string_view name, const std::string& text) {
    out += "<li data-field=\"" + escape_html(field_name(source, key + "-" + std::string(name))) +
           "\">" + escape_html(text) + "</li>";
  };
  out += "<div class=\"panel\"><p class=\"period\">" + escape_html(title) +
         "</p><ul class=\"changes\">";
  item("matches", matches_change(now.matches(), before.matches(), last_period));
  // The rate is turned into percent before it is passed on, so that rounding to 0 decimals keeps
  // 55 and does not turn 0.55 into 1.
  item("win-rate", change_text("Win rate", percent(now.win_rate()), percent(before.win_rate()), 0,
                               "%", " points", period, last_period));
  item("kd",
       change_text("K/D", now.numbers.kd(), before.numbers.kd(), 2, "", "", period, last_period));
  item("spm", change_text("Score per minute", now.numbers.score_per_minute(),
                          before.numbers.score_per_minute(), 1, "", "", period, last_period));
  out += "</ul></div>";
}

// What a chart of groups calls them in its sentence.
struct GroupWords {
  // The views point to string literals in the constants below, which last as long as the program;
  // text built at run time would need an owner elsewhere.
  std::string_view title;
  /** The heading of the groups' column in the table of numbers. */
  std::string_view column;
  // The data-field of the sentence under the chart, before the Warzone prefix is added.
  std::string_view field;
  // Follows "K/D per " in the caption, so it is a phrase with no capital and no full stop.
  std::string_view axis;
  /** Before and after a group's label: "at 21:00", "in the 2nd match of a session". */
  std::string_view before;
  std::string_view after;
  /** The groups in plural: "hours of the day". */
  std::string_view plural;
};

// The axis text says that the bars run from the first hour played to the last. That holds because
// insights_part passes the hours through played_span.
constexpr GroupWords kHourWords = {
    "By hour of the day",
    "Hour",
    "insight-hour",
    "hour the match began, from the first hour played in the day to the last",
    "at ",
    "",
    "hours"};
constexpr GroupWords kWeekdayWords = {"By day of the week", "Day", "insight-weekday",
                                      "day of the week",    "on ", "",
                                      "days of the week"};
// The hour between matches is the rule that parts sessions, told here in words; the text must
// change with the rule.
constexpr GroupWords kSessionWords = {"By match of a session",
                                      "Match",
                                      "insight-session",
                                      "match of a session (matches less than an hour apart)",
                                      "in the ",
                                      " match of a session",
                                      "match numbers"};

std::string group_phrase(const GroupWords& words, const FormGroup& group) {
  std::string label = group.label;
  // The last group of a session is labelled "10th+", which would read badly in a sentence. It
  // becomes "10th or a later", and the whole phrase "in the 10th or a later match of a session".
  if (label.ends_with('+')) label = label.substr(0, label.size() - 1) + " or a later";
  return std::string(words.before) + label + std::string(words.after);
}

// Gives with_kd and not matches(), because only matches with a K/D stand behind this figure.
std::string group_figure_text(const FormGroup& group) {
  return fixed_number(group.tally.numbers.kd(), 2) + " over " +
         matches_text(group.tally.numbers.with_kd);
}

// The one sentence under a chart: the clearest difference, or that there is none to tell yet.
std::string difference_sentence(const GroupWords& words, std::span<const FormGroup> groups) {
  // The answer holds indices into this very span, so best and worst must be read from it and not
  // from a longer list it was cut from.
  const std::optional<ClearestDifference> difference = clearest_difference(groups);
  if (!difference) {
    return "Not enough matches yet to tell which " + std::string(words.plural) +
           " suit you best: that takes two with at least 30 matches each.";
  }
  const FormGroup& best = groups[difference->best];
  const FormGroup& worst = groups[difference->worst];
  // Compares the texts, not the doubles: 1.234 and 1.231 both show as 1.23, and a highest and a
  // lowest with the same number would tell nothing. The other groups with enough matches lie
  // between the two, so they show that number as well.
  if (fixed_number(best.tally.numbers.kd(), 2) == fixed_number(worst.tally.numbers.kd(), 2)) {
    return "Your K/D is " + fixed_number(best.tally.numbers.kd(), 2) + " in all " +
           std::string(words.plural) + " with at least 30 matches.";
  }
  return "Your K/D is highest " + group_phrase(words, best) + " (" + group_figure_text(best) +
         ") and lowest " + group_phrase(words, worst) + " (" + group_figure_text(worst) + ").";
}

void groups_figure(PageWriter& page, const InsightSource& source, const GroupWords& words,
                   std::span<const FormGroup> groups) {
  // Entry i of each of these arrays describes the same bar, so each group adds one to all four,
  // even a group without matches.
  boost::json::array labels, counts, few, kds;
  std::vector<std::vector<Cell>> rows;
  for (const FormGroup& group : groups) {
    // The matches behind the K/D decide whether a bar is marked: 29 are too few, 30 are enough.
    // The table's Matches column counts the whole group and can be higher.
    const std::size_t behind = group.tally.numbers.with_kd;
    const bool too_few = behind < kEnoughMatches;
    // The warning is in the label as well as in the drawing: 12 matches at 21:00 read "21:00 (12,
    // few matches)".
    labels.push_back(
        boost::json::string(too_few ? group.label + " (" + whole_count(behind) + ", few matches)"
                                    : counted(group.label, behind)));
    counts.push_back(behind);
    few.push_back(too_few);
    kds.push_back(json_number(group.tally.numbers.kd(), 2));
    rows.push_back({group.label, whole_count(group.tally.matches()),
                    fixed_number(group.tally.numbers.kd(), 2), percentage(group.tally.win_rate())});
  }
  // The arrays are moved into the plot and must not be read after this; the table below has its
  // own rows.
  boost::json::object plot{
      {"kind", "bars"},
      {"horizontal", true},
      {"labels", std::move(labels)},
      {"counts", std::move(counts)},
      {"few", std::move(few)},
      {"series", boost::json::array{boost::json::object{
                     {"label", "K/D"}, {"values", std::move(kds)}, {"decimals", 2}}}}};
  // Put together from pieces, because the words need escaping while the span around the sentence
  // has to stay markup.
  const Html caption =
      escape_html("K/D per " + std::string(words.axis) +
                  ", each bar with the matches behind it in brackets; pale, hatched bars stand on "
                  "fewer than 30 matches. ") +
      "<span class=\"insight\" data-field=\"" + escape_html(field_name(source, words.field)) +
      "\">" + escape_html(difference_sentence(words, groups)) + "</span>";
  // The table gives the groups as text and adds the win rate, which the bars do not show.
  page.figure(std::move(plot), caption,
              std::string(words.title) + ": K/D of " + std::string(source.player),
              table({std::string(words.column), "Matches", "K/D", "Win rate"}, rows, 1));
}

// The groups from the first with a match to the last with one: the hours
// nobody plays at either end of the day make no bars. Empty hours between
// stay, drawn as few matches.
std::span<const FormGroup> played_span(std::span<const FormGroup> groups) {
  const auto played = [](const FormGroup& group) { return group.tally.matches() > 0; };
  const auto first = std::find_if(groups.begin(), groups.end(), played);
  // Without a match in any group the whole list is kept, so the chart still has its bars, marked
  // as few matches.
  if (first == groups.end()) return groups;
  // base() of a reverse iterator points one past the element found, which is just the end the span
  // needs. With matches from 09:00 to 22:00 the span begins at index 9 and ends before 23: 14
  // bars.
  const auto last = std::find_if(groups.rbegin(), groups.rend(), played).base();
  return {first, last};
}

Html zone_note(const InsightSource& source) {
  // The zone is taken at the reference moment, so where clocks change with the season the offset
  // is the one that held then. Without a local moment there is no note.
  const std::optional<LocalMoment> at = local_moment(source.reference);
  if (!at) return Html();
  const std::string offset = utc_offset_text(at->utc_offset_seconds);
  // A zone with no name, or one named by its offset, is shown by the offset alone, so that it does
  // not stand there twice.
  const std::string zone =
      at->zone.empty() || at->zone == offset ? offset : at->zone + " (" + offset + ")";
  // The attributes carry the offset in seconds and the moment it held. Both are needed to compare
  // a browser's zone with this one, since its offset today may differ from its offset at that
  // moment. The sentence for another zone starts out hidden.
  return "<p class=\"note zone-note\" data-zone-offset=\"" +
         escape_html(std::to_string(at->utc_offset_seconds)) + "\" data-zone-at=\"" +
         escape_html(std::to_string(source.reference)) +
         "\">Hours, days, weeks and months here are those of " + escape_html(zone) +
         ", the time zone of the computer that made the report.<span hidden "
         "class=\"zone-differs\"> This browser is in another time zone: make the report there to "
         "see its "
         "hours.</span></p>";
}

}  // namespace

// Gathers the indices that the records name, each once and highest first. If kills, K/D, score and
// damage point to 1, 2, 1 and 2, sorting gives 2, 2, 1, 1 and the result is 2, 1. Empty records
// add nothing, so the result can be empty.
std::vector<std::size_t> record_matches(const Records& records) {
  std::vector<std::size_t> indices;
  for (const std::optional<Record>* record :
       {&records.kills, &records.kd, &records.score, &records.damage, &records.placement,
        &records.kills_in_win}) {
    if (*record) indices.push_back((*record)->match);
  }
  std::sort(indices.begin(), indices.end(), std::greater<>());
  // unique drops only equal neighbours, so the sort has to come first.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

// The "insights" and "charts" divs opened here stay open while the helpers write and are closed
// together in the last line, so a return in between would leave the markup unbalanced.
void insights_part(PageWriter& page, const InsightSource& source) {
  Html& out = page.out();
  out += "<div class=\"insights\" data-part=\"" + escape_html(field_name(source, "insights")) +
         "\">" + heading(source, "Insights", false) + zone_note(source);
  records_table(out, source);
  streaks_table(out, source);
  out += heading(source, "This week and this month");
  // Weeks and months are read from source.periods, not from source.insights; the note after them
  // says which matches they count.
  comparison_list(out, source, source.periods.weeks, "week",
                  "This week (from Monday 00:00) against last week", "this week", "last week");
  comparison_list(out, source, source.periods.months, "month", "This month against last month",
                  "this month", "last month");
  out +=
      "<p class=\"note\">Weeks and months count every archived match, in whichever time "
      "range; this week is the week of the report's newest match.</p>";
  out += heading(source, "When you play best");
  out +=
      "<p class=\"note\">A sentence under a chart compares the group with the highest K/D and "
      "the one with the lowest among the groups with at least 30 matches; with fewer than two "
      "such groups it says there are not enough matches yet.</p><div class=\"charts\">";
  const Insights& insights = source.insights;
  // Only the hours are cut to the span played. Weekdays and session matches keep their empty
  // groups, so the weekday chart has Monday first whoever played when.
  groups_figure(page, source, kHourWords, played_span(insights.by_hour));
  groups_figure(page, source, kWeekdayWords, insights.by_weekday);
  groups_figure(page, source, kSessionWords, insights.by_session_match);
  out += "</div></div>";
}

}  // namespace velmora::tool
