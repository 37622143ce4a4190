/*
 * Builds the whole report as one HTML page. report_page writes the header, one view per time range
 * and the lifetime part into a PageWriter; a figure adds its markup to the writer's text and
 * leaves its chart's JSON with the writer. When the body is complete, the charts are taken out as
 * one block of data, and fill_shell puts body, data, style and scripts into the page's shell along
 * with the scripts' hashes. reports_by_player groups and orders the matches that a report starts
 * from, and matches_in_range cuts a player's matches down for the views of a limited number of
 * days.
 */
#include "tool/report/page.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tool/report/assets.hpp"
#include "tool/report/axis_scale.hpp"
#include "tool/report/html.hpp"
#include "tool/report/insight_figures.hpp"
#include "tool/report/insight_page.hpp"
#include "tool/report/lifetime_page.hpp"
#include "tool/report/lobby_page.hpp"
#include "tool/report/local_calendar.hpp"
#include "tool/report/number_text.hpp"
#include "tool/report/page_parts.hpp"
#include "tool/report/warzone_page.hpp"

namespace velmora::tool {
namespace {

// Matches less than an hour apart make a session; the captions say so in words.
static_assert(kSessionGapSeconds == 3600);

// Gives a script's hash in the form a Content-Security-Policy takes, single quotes included. The
// browser hashes the exact text between the script tags, so `script` must be byte for byte what
// the page holds there.
std::string csp_hash(std::string_view script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 takes 4 characters for 3 bytes, and EVP_EncodeBlock adds a terminating zero that its
  // result does not count: the 32 bytes of SHA-256 need 44 and 1.
  unsigned char encoded[2 * EVP_MAX_MD_SIZE];
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), size) + "'";
}

Cell result_cell(const std::string& result) {
  // A result other than "win" or "loss" is shown as it is, without a class; an empty one becomes a
  // dash.
  const std::string_view css = result == "win" ? "win" : result == "loss" ? "loss" : "";
  return Cell(escape_html(result.empty() ? "\u2013" : result), css);
}

boost::json::array points_json(const PlayerFigures& player,
                               std::optional<double> MatchPoint::*field, int decimals,
                               std::size_t* plotted, double scale = 1) {
  // Callers show `plotted` as the number of matches that have the value and compare it with
  // kMaxChartPoints, so it has to be the count before any thinning.
  return timeline_points(std::span<const MatchPoint>(player.points), field, decimals, plotted,
                         scale);
}

// Bars of K/D and win rate side by side for groups of matches (sessions,
// modes, maps, weapons); each bar's value is written beside it.
class KdAndWinRateBars {
 public:
  // The four lists run in parallel: one call appends one entry to each. A figure that is missing
  // still takes its place as null, or the values after it would slide under the wrong labels.
  void add(boost::json::value label, const Tally& tally) {
    labels_.push_back(std::move(label));
    kds_.push_back(json_number(tally.kd(), 2));
    const std::optional<double> win_rate = tally.win_rate();
    // The rate is a fraction and the series a percentage with an axis up to 100, so 0.54 goes in
    // as 54.
    win_rates_.push_back(json_number(win_rate ? std::optional(*win_rate * 100) : std::nullopt, 0));
    counts_.push_back(tally.matches);
  }

  // Moves the collected lists out, so it is called once, after the last add.
  boost::json::object plot(bool horizontal) {
    boost::json::object plot{{"kind", "bars"}};
    if (horizontal) plot["horizontal"] = true;
    plot["labels"] = std::move(labels_);
    plot["counts"] = std::move(counts_);
    plot["series"] = boost::json::array{
        boost::json::object{{"label", "K/D"}, {"values", std::move(kds_)}, {"decimals", 2}},
        boost::json::object{
            {"label", "Win rate"}, {"values", std::move(win_rates_)}, {"unit", "%"}, {"max", 100}},
    };
    return plot;
  }

 private:
  boost::json::array labels_, kds_, win_rates_, counts_;
};

void group_figure(PageWriter& page, const std::vector<GroupFigures>& groups, std::string_view what,
                  std::string_view title, std::string_view player, std::size_t max_bars) {
  // The groups are expected most played first, as the caption says; nothing here sorts them. The
  // first `max_bars` become bars, while the table gets every group.
  KdAndWinRateBars bars;
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const GroupFigures& group = groups[i];
    if (i < max_bars)
      bars.add(boost::json::string(counted(group.name, group.tally.matches)), group.tally);
    rows.push_back({group.name, whole_count(group.tally.matches),
                    percentage(group.tally.win_rate()), fixed_number(group.tally.kd(), 2)});
  }
  std::string caption = "K/D and win rate per " + std::string(what) +
                        ", most played first, with the matches played in brackets";
  if (groups.size() > max_bars)
    caption += " (the " + std::to_string(max_bars) + " most played; the table lists all)";
  caption += ".";
  std::string first_column(what);
  // Turns "mode" into "Mode" by plain arithmetic on the letter, so `what` must not be empty and
  // must start with a letter from a to z.
  first_column[0] = static_cast<char>(first_column[0] - 'a' + 'A');
  page.figure(bars.plot(true), escape_html(caption),
              std::string(title) + " of " + std::string(player),
              table({first_column, "Matches", "Win rate", "K/D"}, rows, 1));
}

// The K/D of the last kRollingWindow matches as a line from the match that
// fills the window on; with fewer matches, one flat line of the K/D of all.
boost::json::object rolling_kd_series(const PlayerFigures& player, int color,
                                      std::string_view label, std::size_t* plotted) {
  std::size_t with_rolling = 0;
  boost::json::array points = points_json(player, &MatchPoint::rolling_kd, 3, &with_rolling);
  // Set before the fallback below, so the caller sees 0 when the flat line is drawn. kd_figure
  // words its caption by that.
  if (plotted) *plotted = with_rolling;
  if (with_rolling > 0) return series(label, std::move(points), "line", color);
  std::optional<std::int64_t> first, last;
  for (const MatchPoint& point : player.points) {
    // The flat line runs from the first to the last match that has both a K/D and a usable start,
    // the same matches that could show a dot.
    if (!point.kd || !is_match_time(point.start_seconds)) continue;
    if (!first) first = point.start_seconds;
    last = point.start_seconds;
  }
  boost::json::array flat;
  const boost::json::value kd = json_number(player.total.kd(), 3);
  if (first && !kd.is_null()) {
    // The chart's times are in milliseconds, the archive's in seconds. With a single such match
    // both ends fall on the same moment.
    flat.push_back(boost::json::array{*first * 1000, kd});
    flat.push_back(boost::json::array{*last * 1000, kd});
  }
  return series("K/D of all " + matches_text(player.total.matches) + " (fewer than " +
                    std::to_string(kRollingWindow) + ")",
                std::move(flat), "line", color);
}

// The points of `points` above `top`, taken out of it: the page draws them at
// the axis's top, marked, with their own values.
boost::json::array points_above(boost::json::array& points, double top) {
  boost::json::array above, below;
  for (boost::json::value& point : points) {
    (point.as_array().at(1).to_number<double>() > top ? above : below).push_back(std::move(point));
  }
  // The loop has moved the values out of `points`, so the list must be replaced before anyone
  // reads it again.
  points = std::move(below);
  return above;
}

void kd_figure(PageWriter& page, const PlayerFigures& player) {
  // The order of the steps matters here: both series are built, the axis's top is worked out from
  // their points, and then they are moved into `drawn`, where the points above the top are split
  // off.
  std::size_t with_kd = 0;
  boost::json::array kd_points = points_json(player, &MatchPoint::kd, 2, &with_kd);
  const std::string window = std::to_string(kRollingWindow);
  std::size_t windows = 0;
  boost::json::object rolling = rolling_kd_series(player, 1, "K/D of the last " + window, &windows);
  std::optional<double> best, lowest, latest;
  for (const MatchPoint& point : player.points) {
    if (!point.rolling_kd) continue;
    // The points are in order of start, so the last one seen is the latest. The first value serves
    // as its own best and lowest through value_or: 1.2, 0.9, 1.5 end as latest 1.5, best 1.5,
    // lowest 0.9.
    latest = point.rolling_kd;
    best = std::max(best.value_or(*latest), *latest);
    lowest = std::min(lowest.value_or(*latest), *latest);
  }
  // One flawless match (36-0 is a K/D of 36) must not flatten all the others:
  // the axis ends above the bulk of the matches (and the line).
  std::vector<double> kds;
  for (const boost::json::value& point : kd_points) {
    kds.push_back(point.as_array().at(1).to_number<double>());
  }
  // The line's highest point is passed on separately, because the line has no marks for points
  // beyond the axis and so has to fit under the top.
  double line_top = 0;
  for (const boost::json::value& point : rolling.at("points").as_array()) {
    line_top = std::max(line_top, point.as_array().at(1).to_number<double>());
  }
  // None means that the axis is not cut: the plot then gets no "max", the caption no note and the
  // table no extra row.
  const std::optional<double> top = bulk_axis_top(kds, line_top);
  boost::json::array drawn{series("K/D of the match", std::move(kd_points), "dots", 0),
                           std::move(rolling)};
  std::string beyond_note;
  std::vector<std::vector<Cell>> rows = {
      {"Matches with a K/D", whole_count(with_kd)},
      {"K/D over all of them", fixed_number(player.total.kd(), 2)},
      {"K/D of the last " + window, fixed_number(latest, 2)},
      {"Highest K/D of " + window + " in a row", fixed_number(best, 2)},
      {"Lowest K/D of " + window + " in a row", fixed_number(lowest, 2)}};
  if (top) {
    const std::string top_text = shortest_number(*top);
    // Index 0 is the series of the match dots placed in `drawn` above. It is changed in place, so
    // the dots that move to the triangles are not drawn twice.
    boost::json::array above = points_above(drawn[0].as_object()["points"].as_array(), *top);
    double highest = 0;
    for (const boost::json::value& point : above) {
      highest = std::max(highest, point.as_array().at(1).to_number<double>());
    }
    beyond_note = " The axis ends at " + top_text + ": " + matches_text(above.size()) +
                  (above.size() == 1 ? " above it is" : " above it are") +
                  " drawn at its top as triangles (the highest " + fixed_number(highest, 2) + ").";
    rows.push_back({"Matches above " + top_text + ", drawn at the top", whole_count(above.size())});
    // Added after the split and in the dots' own color, 0, so the triangles read as the same
    // matches.
    drawn.push_back(
        series("K/D above " + top_text + " (drawn at the top)", std::move(above), "beyond", 0));
  }
  boost::json::object plot{{"kind", "timeline"}, {"y", "K/D"}, {"series", std::move(drawn)}};
  if (top) plot["max"] = *top;
  // Follows the choice made in rolling_kd_series: without one full window the line is the flat
  // one, and the caption has to say so.
  const std::string line = windows > 0
                               ? "the K/D of the last " + window +
                                     " matches together (line, from the " + window + "th match on)"
                               : "the K/D of all of them (line; fewer than " + window + " matches)";
  page.figure(std::move(plot),
              escape_html("K/D (kills over deaths) per match (dots) and " + line +
                          ", by the match's start." + beyond_note + thinning_note(with_kd)),
              "K/D per match of " + player.player, table({"Figure", "Value"}, rows, 1), true);
}

// One value per match over time, with the set's figure in the table.
struct MatchSeries {
  // The number of a match that is drawn; a match without it gives no dot.
  std::optional<double> MatchPoint::*field;
  std::string label;
  int decimals;
  // The factor on each value: 100 shows an accuracy of 0.25 as 25, and 1 leaves a value as it is.
  double scale;
  int color;
};

void per_match_figure(PageWriter& page, const PlayerFigures& player, std::string_view title,
                      std::string_view axis, std::string_view unit,
                      const std::vector<MatchSeries>& all, std::vector<std::vector<Cell>> rows) {
  // `rows` arrives with the figures of the whole set, and one row with the count of matches is
  // added per series, even for a series that has no points and is not drawn.
  boost::json::array drawn;
  std::size_t most = 0;
  for (const MatchSeries& one : all) {
    std::size_t plotted = 0;
    boost::json::array points = points_json(player, one.field, one.decimals, &plotted, one.scale);
    // The series share one caption, so the note on thinning goes by the series with the most
    // points.
    most = std::max(most, plotted);
    rows.push_back({"Matches with " + one.label, whole_count(plotted)});
    if (plotted > 0) drawn.push_back(series(one.label, std::move(points), "dots", one.color));
  }
  // The rows gathered so far are dropped as well: without a dot there is neither chart nor table.
  if (drawn.empty()) return;  // no empty panels
  boost::json::object plot{{"kind", "timeline"}, {"y", axis}, {"series", std::move(drawn)}};
  if (!unit.empty()) plot["unit"] = unit;
  std::string caption = std::string(title) + " of each match, by the match's start.";
  page.figure(std::move(plot), escape_html(caption + thinning_note(most)),
              std::string(title) + " of " + player.player, table({"Figure", "Value"}, rows, 1));
}

void match_number_figures(PageWriter& page, const PlayerFigures& player) {
  // The table's leading rows come from the tally and not from the dots. The three numbers that end
  // a series are decimals, scale and color, so accuracy is drawn with one decimal, times 100, in
  // color 0.
  const Tally& total = player.total;
  per_match_figure(page, player, "Score per minute", "Score per minute", "",
                   {{&MatchPoint::score_per_minute, "score per minute", 1, 1, 2}},
                   {{"Score over minutes played", fixed_number(total.score_per_minute(), 1)}});
  per_match_figure(
      page, player, "Accuracy and headshots per kill", "Percent", "%",
      {{&MatchPoint::accuracy, "accuracy", 1, 100, 0},
       {&MatchPoint::headshots_per_kill, "headshots per kill", 1, 100, 3}},
      {{"Mean accuracy",
        fixed_number(total.accuracy() ? std::optional(*total.accuracy() * 100) : std::nullopt, 1) +
            "%"},
       {"Headshots over kills",
        fixed_number(total.headshots_per_kill() ? std::optional(*total.headshots_per_kill() * 100)
                                                : std::nullopt,
                     1) +
            "%"}});
  per_match_figure(page, player, "Damage done", "Damage", "",
                   {{&MatchPoint::damage_done, "damage done", 0, 1, 4}},
                   {{"Damage per match", count_text(total.damage_per_match())}});
}

// Sessions: the chart oldest to newest, the table newest first.
void sessions_figure(PageWriter& page, const PlayerFigures& player) {
  KdAndWinRateBars bars;
  const std::size_t shown = std::min(player.sessions.size(), kSessionBars);
  // The sessions are stored newest first, so this counts down to put the oldest shown on the left.
  // The decrement sits in the condition because an unsigned index cannot go below 0: with 3 shown
  // it visits 2, 1, 0.
  for (std::size_t i = shown; i-- > 0;) {
    const Session& session = player.sessions[i];
    // The page writes the start in the viewer's time; no start, no label.
    bars.add(is_match_time(session.start_seconds) ? boost::json::value(session.start_seconds * 1000)
                                                  : boost::json::value(nullptr),
             session.tally);
  }
  std::vector<std::vector<Cell>> rows;
  // The table has a limit of its own, so it can list a different number of sessions than the chart
  // shows.
  for (std::size_t i = 0; i < std::min(player.sessions.size(), kSessionRows); ++i) {
    const Session& session = player.sessions[i];
    rows.push_back({time_html(session.start_seconds),
                    duration_text(static_cast<double>(
                        seconds_between(session.start_seconds, session.end_seconds))),
                    whole_count(session.tally.matches), fixed_number(session.tally.kd(), 2),
                    percentage(session.tally.win_rate())});
  }
  boost::json::object plot = bars.plot(false);
  // Marks the labels as moments in milliseconds instead of texts to print.
  plot["times"] = true;
  page.figure(
      std::move(plot),
      escape_html("K/D and win rate per session (matches less than an hour apart), the latest " +
                  std::to_string(shown) + " of " + whole_count(player.sessions.size()) +
                  ", oldest on the left, each with its start and matches played."),
      "Sessions of " + player.player,
      table({"Start", "Length", "Matches", "K/D", "Win rate"}, rows, 2));
}

// The last matches, newest first: result, kills and deaths and K/D first, so
// that a phone shows them before anything else. A phone shows the map under
// the mode (.map-below) in place of its own column, so that the table fits.
void recent_matches(Html& out, const PlayerFigures& player,
                    const std::map<LobbyKey, std::string>& scoreboards, const Html& section,
                    std::span<const std::size_t> records) {
  // These are positions in player.matches, not matches: the most recent ones together with those
  // that hold a record, so that a record's row exists even when the match is an old one.
  const std::vector<std::size_t> listed = listed_matches(player.matches.size(), records);
  const std::size_t recent = std::min(player.matches.size(), kRecentMatches);
  // What is listed beyond the recent matches is there for a record, and the title names that
  // number. The difference is unsigned, so it relies on every recent match being in `listed`.
  out += "<h3>" + escape_html(listed_matches_title(recent, listed.size() - recent)) +
         "</h3><div class=\"panel scroll recent\"><table class=\"recent\"><thead><tr>"
         "<th>Result</th><th class=\"num\">K\u2013D</th><th class=\"num\">K/D</th><th>Mode"
         "<span class=\"map-below\"> and map</span></th><th class=\"map\">Map</th><th>Start</th>"
         "<th class=\"num score\">Score</th></tr></thead><tbody>";
  for (const std::size_t index : listed) {
    const ArchivedMatch& match = player.matches[index];
    const Cell result = result_cell(match.result);
    // The row's id is made from the section's anchor and the match's position. The anchor depends
    // on the time range, which keeps the ids of the same match apart in the different views.
    out += "<tr id=\"" + match_row_id(section, index) + "\">" +
           (result.css.empty() ? Html("<td>") : "<td class=\"" + escape_html(result.css) + "\">") +
           scoreboard_link(scoreboards, match, result.html) + "</td><td class=\"num\">" +
           escape_html(count_text(match.kills) + "\u2013" + count_text(match.deaths)) +
           "</td><td class=\"num\">" + escape_html(fixed_number(match_kd(match), 2)) +
           "</td><td class=\"wrap\">" + escape_html(group_name(match.mode)) +
           "<span class=\"map-below\">" + escape_html(group_name(match.map)) +
           "</span></td><td class=\"wrap map\">" + escape_html(group_name(match.map)) +
           "</td><td class=\"wrap\">" + time_html(match.start_seconds) +
           "</td><td class=\"num score\">" + escape_html(count_text(match.score)) + "</td></tr>";
  }
  out += "</tbody></table></div>";
}

// The part of the ids of the players' multiplayer sections (section_anchor).
constexpr std::string_view kPlayerPart = "player";

// The multiplayer section of a player; `lobbies` holds every multiplayer match of theirs.
void player_section(PageWriter& page, const PlayerFigures& player, const TimeRange& range,
                    std::size_t index, const PlayerLobbies& lobbies, std::int64_t newest_start,
                    const Periods& periods) {
  Html& out = page.out();
  const Html name = escape_html(player.player);
  // `index` is the player's place among all players of the report, not among those with matches in
  // this range, so it means the same player in each view.
  const Html section = section_anchor(range, kPlayerPart, index);
  out += "<section id=\"" + section + "\" class=\"player\" data-player=\"" + name + "\"><h2>" +
         name + "</h2>";
  // Reached for a limited range only: range_view calls this for players who have multiplayer
  // matches at all, and the view of all matches then has some. The section stays, with a note, so
  // the player does not vanish from the view.
  if (player.matches.empty()) {
    out += "<p class=\"note\" data-field=\"no-matches\">No matches in the last " +
           escape_html(std::to_string(range.days)) + " days.</p></section>";
    return;
  }
  const Tally& total = player.total;
  out += "<div class=\"cards\">";
  out += card("Matches", "matches", whole_count(total.matches));
  out += card("Win rate", "win-rate", percentage(total.win_rate()));
  out += card("K/D", "kd", fixed_number(total.kd(), 2));
  // The sums are plain numbers that read 0 when no match told its kills and deaths; has_kd turns
  // that 0 into a dash.
  out +=
      card("Kills", "kills", count_text(total.has_kd ? std::optional(total.kills) : std::nullopt));
  out += card("Deaths", "deaths",
              count_text(total.has_kd ? std::optional(total.deaths) : std::nullopt));
  out += card("Score per minute", "spm", fixed_number(total.score_per_minute(), 1));
  out += card("Sessions", "sessions", whole_count(player.sessions.size()));
  // Relies on the matches being in order of start, oldest first.
  out += "</div><p class=\"note\">From " + time_html(player.matches.front().start_seconds) +
         " to " + time_html(player.matches.back().start_seconds) + ".</p>";
  out += "<div class=\"charts\">";
  kd_figure(page, player);
  match_number_figures(page, player);
  sessions_figure(page, player);
  group_figure(page, player.modes, "mode", "Modes", player.player, 12);
  group_figure(page, player.maps, "map", "Maps", player.player, 15);
  // Unlike modes and maps, weapons can be missing for a whole set of matches, and then the figure
  // is left out.
  if (!player.weapons.empty()) {
    group_figure(page, player.weapons, "weapon", "Weapons of the loadouts", player.player, 12);
  }
  out += "</div>";
  // Used twice: for the insights themselves, and below for the record matches that the table of
  // recent matches must also list.
  const Insights insights = insights_of(player.matches, PlayKind::kMultiplayer, newest_start);
  insights_part(page, {player.player, player.matches, PlayKind::kMultiplayer, insights, periods,
                       section, newest_start});
  // Takes the matches of this range, while `lobbies` covers all of the player's, so the lobby
  // figures follow the range.
  out += lobby_parts(lobbies, player.matches, newest_start, false);
  // The ids are built from the first time range whatever range is being written, because the
  // scoreboards are written once for the whole page. The tables of all views thus link to the same
  // scoreboards.
  const std::map<LobbyKey, std::string> ids =
      scoreboard_ids(lobbies, section_anchor(kTimeRanges[0], kPlayerPart, index));
  const std::vector<std::size_t> records = record_matches(insights.records);
  recent_matches(out, player, ids, section, records);
  // Written in the view of all matches alone; repeating them in each view would repeat their ids
  // as well.
  if (range.days == 0) out += scoreboards(lobbies, ids, false);
  out += "</section>";
}

// The multiplayer leaderboard's columns after the player.
constexpr BoardColumn<PlayerFigures> kBoardColumns[] = {
    {"Matches", "lb-matches",
     [](const PlayerFigures& p) {
       // A cell holds the text and the unrounded number behind it, so players whose rounded texts
       // are equal can still be told apart.
       return BoardCell(whole_count(p.total.matches), static_cast<double>(p.total.matches));
     }},
    {"K/D", "lb-kd",
     [](const PlayerFigures& p) { return BoardCell(fixed_number(p.total.kd(), 2), p.total.kd()); }},
    {"Win rate", "lb-win-rate",
     [](const PlayerFigures& p) {
       return BoardCell(percentage(p.total.win_rate()), p.total.win_rate());
     }},
    {"Score/min", "lb-spm",
     [](const PlayerFigures& p) {
       return BoardCell(fixed_number(p.total.score_per_minute(), 1), p.total.score_per_minute());
     }},
    {"Kills/match", "lb-kills",
     [](const PlayerFigures& p) {
       return BoardCell(fixed_number(p.total.kills_per_match(), 1), p.total.kills_per_match());
     }},
    {"Deaths/match", "lb-deaths",
     [](const PlayerFigures& p) {
       return BoardCell(fixed_number(p.total.deaths_per_match(), 1), p.total.deaths_per_match());
     }},
    {"Damage/match", "lb-damage",
     [](const PlayerFigures& p) {
       return BoardCell(count_text(p.total.damage_per_match()), p.total.damage_per_match());
     }},
    {"Accuracy", "lb-accuracy",
     [](const PlayerFigures& p) {
       // The text is a percentage, but the number stays the fraction. That does no harm to
       // comparing players, as the whole column uses the same unit.
       return BoardCell(fixed_number(percent(p.total.accuracy()), 1) + "%", p.total.accuracy());
     }},
    {"Headshots/kill", "lb-headshots",
     [](const PlayerFigures& p) {
       return BoardCell(fixed_number(percent(p.total.headshots_per_kill()), 1) + "%",
                        p.total.headshots_per_kill());
     }},
    {"Last played", "lb-last",
     [](const PlayerFigures& p) { return last_played_cell(p.total.last_start); }},
};

// A pair's multiplayer figures together and apart.
std::vector<Cell> together_cells(const Tally& together, const Tally& apart) {
  // The order has to match the column titles that friends_section passes to together_table:
  // matches, win rate together and apart, then K/D together and apart.
  return {whole_count(together.matches), percentage(together.win_rate()),
          percentage(apart.win_rate()), fixed_number(together.kd(), 2),
          fixed_number(apart.kd(), 2)};
}

void friends_section(PageWriter& page, std::span<const PlayerFigures> players,
                     const TimeRange& range) {
  boost::json::array all;
  std::vector<std::vector<Cell>> rows;
  bool thinned = false;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const PlayerFigures& player = players[i];
    if (player.matches.empty()) continue;
    std::size_t plotted = 0;
    // The color is the player's position, counted over skipped players too, so a player keeps
    // their color from one range to the next. `plotted` stays 0 for a flat line, which therefore
    // cannot set off the note on thinning.
    all.push_back(rolling_kd_series(player, static_cast<int>(i), player.player, &plotted));
    thinned = thinned || plotted > kMaxChartPoints;
    std::optional<double> latest;
    for (const MatchPoint& point : player.points) {
      // Stays empty for a player with fewer matches than a window, and the table then shows a
      // dash, although the chart draws the flat line.
      if (point.rolling_kd) latest = point.rolling_kd;
    }
    rows.push_back({player.player, whole_count(player.matches.size()),
                    fixed_number(player.total.kd(), 2), fixed_number(latest, 2)});
  }
  const std::string window = std::to_string(kRollingWindow);
  Html& out = page.out();
  out += "<section class=\"friends\"><h2>Friends side by side</h2>";
  out += leaderboard<PlayerFigures>("Leaderboard", players, kBoardColumns, range, kPlayerPart);
  out += together_table<PlayerFigures, Tally>(
      players, played_together(players),
      {"Together", "Win rate together", "Win rate apart", "K/D together", "K/D apart"},
      together_cells, "together-none",
      "Matches are together when both players have the same match id in the same title.");
  out += "<div class=\"charts\">";
  page.figure(
      boost::json::object{
          {"kind", "timeline"}, {"y", "K/D of the last " + window}, {"series", std::move(all)}},
      "Each player's K/D (kills over deaths) of their last " + escape_html(window) +
          " matches together, by the match's start." +
          (thinned ? " Long histories are drawn with " + escape_html(whole_count(kMaxChartPoints)) +
                         " evenly spread matches."
                   : Html()),
      "Rolling K/D of every player",
      table({"Player", "Matches", "K/D", "K/D of the last " + window}, rows, 1, "players"), true);
  page.out() += "</div></section>";
}

// Whether any player has Warzone matches: only then has the page a Warzone section.
bool has_warzone(std::span<const PlayerReport> players) {
  // Looks at the whole archive and not at a range, so a view without Warzone matches of its own
  // still has the section.
  return std::any_of(players.begin(), players.end(),
                     [](const PlayerReport& player) { return !player.warzone.matches.empty(); });
}

std::string range_note(const TimeRange& range, std::size_t multiplayer,
                       std::optional<std::size_t> warzone) {
  // No value for `warzone` means that the page has no such part, which is not the same as 0
  // matches in this range. With 40 and 12 the note names 52 in total and ends ": 40 multiplayer,
  // 12 Warzone."
  const std::size_t matches = multiplayer + warzone.value_or(0);
  std::string note = range.days == 0
                         ? "All " + matches_text(matches)
                         : matches_text(matches) + " in the last " + std::to_string(range.days) +
                               " days before the newest match";
  if (warzone) {
    note += ": " + whole_count(multiplayer) + " multiplayer, " + whole_count(*warzone) + " Warzone";
  }
  return note + ".";
}

// One view of the archive: every player's figures of the matches in `range`,
// the multiplayer part first, then the Warzone section when there is one.
void range_view(PageWriter& page, std::span<const PlayerReport> players, const TimeRange& range,
                std::int64_t newest_start) {
  const bool warzone = has_warzone(players);
  // `figures` has one entry per player in the order of `players`, so index i is the same player in
  // both. The three Warzone lists skip players without such matches; they match each other by
  // index, but not `players`.
  std::vector<PlayerFigures> figures;
  std::vector<WarzoneFigures> warzone_figures_in_range;
  std::vector<PlayerLobbies> warzone_lobbies;
  std::vector<Periods> warzone_periods;
  figures.reserve(players.size());
  // The two match counts are of this range, while multiplayer_players counts over the whole
  // archive: it decides whether the page has a multiplayer part at all.
  std::size_t multiplayer_matches = 0, warzone_matches = 0, multiplayer_players = 0;
  // Players with multiplayer matches in the range: the friends' comparison needs two.
  std::size_t playing = 0;
  for (const PlayerReport& player : players) {
    if (range.days == 0) {
      figures.push_back(player.figures);
    } else {
      // Sums and rolling figures cannot be cut down to a range afterwards, so they are worked out
      // anew from the matches that fall in it.
      figures.push_back(player_figures(
          player.figures.player, matches_in_range(player.figures.matches, range, newest_start)));
    }
    multiplayer_matches += figures.back().matches.size();
    playing += !figures.back().matches.empty();
    multiplayer_players += !player.figures.matches.empty();
    // Stands after the multiplayer counts, which include every player, and before the Warzone
    // lists, which have to grow together.
    if (player.warzone.matches.empty()) continue;
    warzone_figures_in_range.push_back(
        range.days == 0
            ? player.warzone
            : warzone_figures(player.warzone.player,
                              matches_in_range(player.warzone.matches, range, newest_start)));
    warzone_matches += warzone_figures_in_range.back().matches.size();
    // Lobbies and periods get all of the player's Warzone matches, also in a view of a few days;
    // the figures above are the part that is cut to the range.
    warzone_lobbies.push_back({player.lobbies, player.warzone.matches});
    warzone_periods.push_back(periods_of(player.warzone.matches, PlayKind::kWarzone, newest_start));
  }
  Html& out = page.out();
  // The view of all matches starts visible and the others hidden. The header marks the link of the
  // same range as current, so both tests on `days` have to agree.
  out += "<div class=\"view\" data-range=\"" + escape_html(range.key) + "\"" +
         (range.days == 0 ? Html(">") : Html(" hidden>"));
  out += "<p class=\"range-note\" data-field=\"range-matches\">" +
         escape_html(range_note(range, multiplayer_matches,
                                warzone ? std::optional(warzone_matches) : std::nullopt)) +
         "</p>";
  // A page of Warzone matches only opens with them, and says after them that
  // there is no multiplayer part.
  if (warzone && multiplayer_players > 0) {
    // The range's key goes into the ids because this navigation is repeated in each view, and an
    // id may occur once in a page.
    const std::string key(range.key);
    out += "<nav class=\"parts\" aria-label=\"Part\"><a href=\"#" + escape_html(key) +
           "-multiplayer\">Multiplayer</a><a href=\"#" + escape_html(key) +
           "-warzone\">Warzone</a></nav><h2 class=\"part\" id=\"" + escape_html(key) +
           "-multiplayer\">Multiplayer</h2>";
  }
  if (playing > 1) friends_section(page, figures, range);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    // A player of Warzone matches only has no multiplayer section.
    if (!players[i].figures.matches.empty()) {
      player_section(page, figures[i], range, i, {players[i].lobbies, players[i].figures.matches},
                     newest_start,
                     periods_of(players[i].figures.matches, PlayKind::kMultiplayer, newest_start));
    }
  }
  if (warzone) {
    warzone_section(page, warzone_figures_in_range, range, warzone_lobbies, warzone_periods,
                    newest_start);
  }
  // `out` is a reference to the writer's text, so this lands after what warzone_section has just
  // written.
  if (warzone && multiplayer_players == 0) {
    out += "<p class=\"note\" data-field=\"no-multiplayer\">No multiplayer matches archived.</p>";
  }
  out += "</div>";
}

Html header(std::span<const PlayerReport> players, const Html& title, std::int64_t made_at) {
  std::size_t matches = 0;
  std::optional<std::int64_t> first, last;
  for (const PlayerReport& player : players) {
    // Goes over the addresses of the two lists, which avoids copying them.
    for (const auto* own : {&player.figures.matches, &player.warzone.matches}) {
      for (const ArchivedMatch& match : *own) {
        // A match without a usable start is left out of the first and last dates but is still in
        // the total, which is added after the loop.
        if (!is_match_time(match.start_seconds)) continue;
        first = std::min(first.value_or(match.start_seconds), match.start_seconds);
        last = std::max(last.value_or(match.start_seconds), match.start_seconds);
      }
      matches += own->size();
    }
  }
  Html out = "<header><h1>" + title + "</h1><dl class=\"facts\">";
  // `value` is markup already and goes in as it is; label and field are plain text and are escaped
  // here.
  const auto fact = [&out](std::string_view label, std::string_view field, const Html& value) {
    out += "<div><dt>" + escape_html(label) + "</dt><dd data-field=\"" + escape_html(field) +
           "\">" + value + "</dd></div>";
  };
  fact(players.size() == 1 ? "Player" : "Players", "players",
       escape_html(players.size() == 1 ? players[0].figures.player
                                       : std::to_string(players.size())));
  fact("Matches archived", "matches", escape_html(whole_count(matches)));
  // `first` and `last` are set by the same match, so one test covers both.
  if (first) {
    fact("First", "first", time_html(*first, false));
    fact("Last", "last", time_html(*last, false));
  }
  fact("Made", "made", time_html(made_at));
  fact("Times in", "time-zone", Html("UTC"));
  out += "</dl>";
  if (!players.empty()) {
    out += "<nav class=\"ranges\" aria-label=\"Time range\">";
    for (const TimeRange& range : kTimeRanges) {
      out += "<a href=\"#" + escape_html(range.key) + "\" data-range-link=\"" +
             escape_html(range.key) + "\"" +
             (range.days == 0 ? Html(" aria-current=\"true\"") : Html()) + ">" +
             escape_html(range.label) + "</a>";
    }
    out += "</nav>";
  }
  return out + "</header>";
}

const Html kEmptyArchive =
    "<section class=\"empty panel\" data-field=\"empty\"><h2>No matches archived yet</h2>"
    "<p>The archive <code>stats/history.sqlite</code> holds no matches, so there is nothing to "
    "draw yet.</p><p>Every fetch (<code>velmora-stats -p NAME</code>) adds the player's latest "
    "matches, and <code>velmora-stats --backfill -p NAME</code> brings the older ones. Then make "
    "the report again.</p></section>";

// The shell with each @NAME@ replaced by its part; the parts are not searched.
std::string fill_shell(std::string_view shell,
                       const std::map<std::string_view, std::string_view>& parts) {
  // Takes the '@' signs in pairs with a name between them, so the shell cannot hold a single '@'
  // of its own. For "a@TITLE@b" the signs are at 1 and 7: "a" and the title are appended, the
  // search goes on at 8, and "b" is added after the loop.
  std::string page;
  std::size_t from = 0;
  while (true) {
    const std::size_t open = shell.find('@', from);
    if (open == std::string_view::npos) break;
    const std::size_t close = shell.find('@', open + 1);
    if (close == std::string_view::npos) throw std::logic_error("page.html: an @ is not closed");
    const auto part = parts.find(shell.substr(open + 1, close - open - 1));
    // A name that the shell has and the map lacks stops the report instead of leaving a gap. The
    // other way round, a part that the shell does not name is passed over in silence.
    if (part == parts.end()) throw std::logic_error("page.html names a part the page lacks");
    page.append(shell.substr(from, open - from));
    page.append(part->second);
    from = close + 1;
  }
  page.append(shell.substr(from));
  return page;
}

}  // namespace

// The days count back from the newest match and not from today, so an archive that has not grown
// for a while still fills its short views. The edge is left out: for 7 days a match exactly 604800
// seconds before the newest is not kept. A range of 0 days keeps everything, even matches without
// a usable start, which other ranges drop.
std::vector<ArchivedMatch> matches_in_range(std::span<const ArchivedMatch> matches,
                                            const TimeRange& range, std::int64_t newest_start) {
  if (range.days == 0) return {matches.begin(), matches.end()};
  std::vector<ArchivedMatch> kept;
  // Both are match times, far from the ends of int64.
  const std::int64_t from = newest_start - range.days * 86400;
  for (const ArchivedMatch& match : matches) {
    if (is_match_time(match.start_seconds) && match.start_seconds > from) kept.push_back(match);
  }
  return kept;
}

// Groups the matches by player, works out both kinds of figures, and orders the players by how
// many matches they have.
std::vector<PlayerReport> reports_by_player(std::span<const ArchivedMatch> matches) {
  std::map<std::string, std::vector<ArchivedMatch>> by_player;
  for (const ArchivedMatch& match : matches) by_player[match.player].push_back(match);
  std::vector<PlayerReport> players;
  players.reserve(by_player.size());
  for (auto& [player, own] : by_player) {
    std::vector<ArchivedMatch> multiplayer;
    for (const ArchivedMatch& match : own) {
      if (is_multiplayer(match)) multiplayer.push_back(match);
    }
    // The multiplayer figures get a list filtered above, while warzone_figures is handed all of
    // the player's matches. The two members given as {} start out empty.
    players.push_back(
        {player_figures(player, std::move(multiplayer)), {}, warzone_figures(player, own), {}});
  }
  const auto matches_of = [](const PlayerReport& player) {
    return player.figures.matches.size() + player.warzone.matches.size();
  };
  std::sort(players.begin(), players.end(), [&](const PlayerReport& a, const PlayerReport& b) {
    // Most matches first, both kinds counted together. The name settles equal counts, and since
    // the map holds a name once, the order is the same from run to run.
    return matches_of(a) != matches_of(b) ? matches_of(a) > matches_of(b)
                                          : a.figures.player < b.figures.player;
  });
  return players;
}

std::string report_page(std::span<const PlayerReport> players, std::int64_t made_at) {
  PageWriter page;
  const Html title =
      players.size() == 1 ? "Match report: " + escape_html(players[0].figures.player)
      : players.empty()
          ? Html("Match report")
          : "Match report: " + escape_html(std::to_string(players.size())) + " players";
  // The insights' hours and days are of the zone TZ names now.
  refresh_local_zone();
  // One moment for all players, so a range covers the same days for each: someone who stopped 10
  // days before the newest match has nothing in a view of 7 days. The starting value holds when no
  // match has a usable start.
  std::int64_t newest_start = kFirstMatchSecond;
  for (const PlayerReport& player : players) {
    for (const auto* own : {&player.figures.matches, &player.warzone.matches}) {
      for (const ArchivedMatch& match : *own) {
        if (is_match_time(match.start_seconds))
          newest_start = std::max(newest_start, match.start_seconds);
      }
    }
  }
  Html& out = page.out();
  out += header(players, title, made_at);
  out += "<main>";
  if (players.empty()) {
    out += kEmptyArchive;
  } else {
    // All views are written into the page in full, one after the other, so changing the range
    // needs no new report.
    for (const TimeRange& range : kTimeRanges) range_view(page, players, range, newest_start);
    lifetime_section(page, players);
  }
  out +=
      "</main><footer>Made by velmora-stats. Every match is in <code>matches.csv</code> beside "
      "this page. Charts drawn with Chart.js (MIT License).</footer><ol id=\"page-errors\" "
      "hidden></ol>";

  // Each style and script of ours starts on a line of its own after its tag.
  const std::string style = "\n" + std::string(page_style());
  // The line break belongs to the script's text as the browser sees it. The same string is
  // therefore hashed below and put into the shell; with a hash of the bare script the browser
  // would refuse to run it.
  const std::string error_script = "\n" + std::string(page_error_script());
  const std::string chart_script = "\n" + std::string(page_chart_script());
  // Goes in without a line break before it, and is hashed just so.
  const std::string_view library = chartjs_bundle();
  const std::string hashes =
      csp_hash(error_script) + " " + csp_hash(library) + " " + csp_hash(chart_script);
  // Takes the charts out of the writer, so it has to come after the last figure is written: one
  // added later would have its place in the body but no data.
  const std::string data = script_json(boost::json::object{{"charts", page.take_charts()}});
  // The map holds views and not copies, so the strings built above must live until the shell is
  // filled. The names have to be those between the '@' signs in the shell.
  return fill_shell(page_shell(), {{"SCRIPT_HASHES", hashes},
                                   {"TITLE", title.text()},
                                   {"STYLE", style},
                                   {"BODY", out.text()},
                                   {"DATA", data},
                                   {"ERROR_SCRIPT", error_script},
                                   {"CHART_LIBRARY", library},
                                   {"CHART_SCRIPT", chart_script}});
}

}  // namespace velmora::tool
