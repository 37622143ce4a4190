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
#include "tool/report/html.hpp"
#include "tool/report/number_text.hpp"

namespace velmora::tool {
namespace {

// Matches less than an hour apart make a session; the captions say so in words.
static_assert(kSessionGapSeconds == 3600);

std::string csp_hash(std::string_view script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[2 * EVP_MAX_MD_SIZE];
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), size) + "'";
}

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Every number of the page's data goes through here. JSON has no NaN or
// infinities (the page's JSON.parse refuses them, and with them every chart),
// and finite figures can still overflow on the way (sums, products, the
// rounding), so the value is checked as it is written.
boost::json::value json_number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

boost::json::value json_number(std::optional<double> value, int decimals) {
  return json_number(value ? std::optional(rounded(*value, decimals)) : std::nullopt);
}

// A count of things, such as matches: "12,345".
std::string whole_count(std::size_t count) { return count_text(static_cast<double>(count)); }

// "1 match", "12 matches".
std::string matches_text(std::size_t count) {
  return whole_count(count) + (count == 1 ? " match" : " matches");
}

// One table cell and, when it has one, the class of its result.
struct Cell {
  Cell(Html cell_html) : html(std::move(cell_html)) {}
  Cell(std::string_view text) : html(escape_html(text)) {}
  Cell(const std::string& text) : html(escape_html(text)) {}
  Cell(const char* text) : html(escape_html(text)) {}
  Cell(Html cell_html, std::string_view css_class) : html(std::move(cell_html)), css(css_class) {}
  Html html;
  std::string_view css;
};

Cell result_cell(const std::string& result) {
  const std::string_view css = result == "win" ? "win" : result == "loss" ? "loss" : "";
  return Cell(escape_html(result.empty() ? "\u2013" : result), css);
}

// A table of a header and rows of cells; the columns from `first_numeric` on
// are aligned right.
Html table(const std::vector<std::string>& header, const std::vector<std::vector<Cell>>& rows,
           std::size_t first_numeric) {
  Html html = "<table><thead><tr>";
  for (std::size_t i = 0; i < header.size(); ++i) {
    html += i >= first_numeric ? Html("<th class=\"num\">") : Html("<th>");
    html += escape_html(header[i]) + "</th>";
  }
  html += "</tr></thead><tbody>";
  for (const std::vector<Cell>& row : rows) {
    html += "<tr>";
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::string css(row[i].css);
      if (i >= first_numeric) css += css.empty() ? "num" : " num";
      html += css.empty() ? Html("<td>") : "<td class=\"" + escape_html(css) + "\">";
      html += row[i].html + "</td>";
    }
    html += "</tr>";
  }
  return html + "</tbody></table>";
}

// One of the big numbers at the top of a section.
Html card(std::string_view label, std::string_view field, std::string_view value) {
  return "<div class=\"card\"><div class=\"label\">" + escape_html(label) +
         "</div><div class=\"value\" data-field=\"" + escape_html(field) + "\">" +
         escape_html(value) + "</div></div>";
}

// Builds the page from top to bottom; charts register their data as they go.
class PageWriter {
 public:
  Html& out() { return out_; }

  /** A chart in a figure with a caption and a table of its numbers. */
  void figure(boost::json::object plot, const Html& caption, std::string_view label,
              const Html& numbers, bool wide = false) {
    const std::string id = "c" + std::to_string(charts_.size());
    charts_[id] = std::move(plot);
    out_ += wide ? Html("<figure class=\"wide\">") : Html("<figure>");
    out_ += "<div class=\"chart-box\"><canvas data-chart=\"" + escape_html(id) +
            "\" role=\"img\" aria-label=\"" + escape_html(label) +
            "\"></canvas></div><figcaption>" + caption +
            "</figcaption><details><summary>The numbers</summary><div class=\"scroll\">" + numbers +
            "</div></details></figure>";
  }

  boost::json::object take_charts() { return std::move(charts_); }

 private:
  Html out_;
  boost::json::object charts_;
};

// Bars of K/D and win rate side by side for groups of matches (sessions,
// modes, maps), with the number of matches of each in the tooltip.
class KdAndWinRateBars {
 public:
  void add(std::string label, const Tally& tally) {
    labels_.push_back(boost::json::string(label));
    kds_.push_back(json_number(tally.kd(), 2));
    const std::optional<double> win_rate = tally.win_rate();
    win_rates_.push_back(json_number(win_rate ? std::optional(*win_rate * 100) : std::nullopt, 0));
    notes_.push_back(boost::json::string(matches_text(tally.matches)));
  }

  boost::json::object plot(bool horizontal) {
    boost::json::object plot{{"kind", "bars"}};
    if (horizontal) plot["horizontal"] = true;
    plot["labels"] = std::move(labels_);
    plot["notes"] = std::move(notes_);
    plot["series"] = boost::json::array{
        boost::json::object{{"label", "K/D"}, {"values", std::move(kds_)}},
        boost::json::object{
            {"label", "Win rate"}, {"values", std::move(win_rates_)}, {"unit", "%"}, {"max", 100}},
    };
    return plot;
  }

 private:
  boost::json::array labels_, kds_, win_rates_, notes_;
};

// The [start in epoch ms, value] points of the matches with a value; a match
// whose start is no match time (rows of earlier versions) has no place on the
// time axis, and one whose value is not finite once rounded none on the other.
boost::json::array points_json(const PlayerFigures& player,
                               std::optional<double> MatchPoint::*field, int decimals,
                               std::size_t* plotted) {
  std::vector<std::size_t> with_value;
  for (std::size_t i = 0; i < player.points.size(); ++i) {
    const MatchPoint& point = player.points[i];
    if (is_match_time(point.start_seconds) && !json_number(point.*field, decimals).is_null()) {
      with_value.push_back(i);
    }
  }
  const std::vector<std::size_t> kept = thinned_indices(with_value.size(), kMaxChartPoints);
  boost::json::array points;
  points.reserve(kept.size());
  for (const std::size_t k : kept) {
    const MatchPoint& point = player.points[with_value[k]];
    points.push_back(
        boost::json::array{point.start_seconds * 1000, json_number(point.*field, decimals)});
  }
  if (plotted) *plotted = with_value.size();
  return points;
}

std::string thinning_note(std::size_t total) {
  if (total <= kMaxChartPoints) return "";
  return " Of its " + whole_count(total) + " matches, " + whole_count(kMaxChartPoints) +
         " evenly spread ones are drawn.";
}

boost::json::object series(std::string_view label, boost::json::array points,
                           std::string_view style, int color) {
  return {{"label", label}, {"points", std::move(points)}, {"style", style}, {"color", color}};
}

void group_figure(PageWriter& page, const std::vector<GroupFigures>& groups, std::string_view what,
                  std::string_view player, std::size_t max_bars) {
  KdAndWinRateBars bars;
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const GroupFigures& group = groups[i];
    if (i < max_bars) bars.add(group.name, group.tally);
    rows.push_back({group.name, whole_count(group.tally.matches),
                    percentage(group.tally.win_rate()), fixed_number(group.tally.kd(), 2)});
  }
  std::string caption = "K/D and win rate per " + std::string(what) + ", most played first";
  if (groups.size() > max_bars)
    caption += " (the " + std::to_string(max_bars) + " most played; the table lists all)";
  caption += "; the tooltip gives the matches played.";
  const std::string title = what == "mode" ? "Modes" : "Maps";
  page.figure(bars.plot(true), escape_html(caption), title + " of " + std::string(player),
              table({what == "mode" ? "Mode" : "Map", "Matches", "Win rate", "K/D"}, rows, 1));
}

// The K/D of the last kRollingWindow matches as a line from the match that
// fills the window on; with fewer matches, one flat line of the K/D of all.
boost::json::object rolling_kd_series(const PlayerFigures& player, int color,
                                      std::string_view label, std::size_t* plotted) {
  std::size_t with_rolling = 0;
  boost::json::array points = points_json(player, &MatchPoint::rolling_kd, 3, &with_rolling);
  if (plotted) *plotted = with_rolling;
  if (with_rolling > 0) return series(label, std::move(points), "line", color);
  std::optional<std::int64_t> first, last;
  for (const MatchPoint& point : player.points) {
    if (!point.kd || !is_match_time(point.start_seconds)) continue;
    if (!first) first = point.start_seconds;
    last = point.start_seconds;
  }
  boost::json::array flat;
  const boost::json::value kd = json_number(player.total.kd(), 3);
  if (first && !kd.is_null()) {
    flat.push_back(boost::json::array{*first * 1000, kd});
    flat.push_back(boost::json::array{*last * 1000, kd});
  }
  return series("K/D of all " + matches_text(player.total.matches) + " (fewer than " +
                    std::to_string(kRollingWindow) + ")",
                std::move(flat), "line", color);
}

void kd_figure(PageWriter& page, const PlayerFigures& player) {
  std::size_t with_kd = 0;
  boost::json::array kd_points = points_json(player, &MatchPoint::kd, 2, &with_kd);
  const std::string window = std::to_string(kRollingWindow);
  std::size_t windows = 0;
  boost::json::object rolling = rolling_kd_series(player, 1, "K/D of the last " + window, &windows);
  std::optional<double> best, lowest, latest;
  for (const MatchPoint& point : player.points) {
    if (!point.rolling_kd) continue;
    latest = point.rolling_kd;
    best = std::max(best.value_or(*latest), *latest);
    lowest = std::min(lowest.value_or(*latest), *latest);
  }
  const std::string line = windows > 0
                               ? "the K/D of the last " + window +
                                     " matches together (line, from the " + window + "th match on)"
                               : "the K/D of all of them (line; fewer than " + window + " matches)";
  page.figure(
      boost::json::object{
          {"kind", "timeline"},
          {"y", "K/D"},
          {"series", boost::json::array{series("K/D of the match", std::move(kd_points), "dots", 0),
                                        std::move(rolling)}}},
      escape_html("K/D (kills over deaths) per match (dots) and " + line +
                  ", by the match's start." + thinning_note(with_kd)),
      "K/D per match of " + player.player,
      table({"Figure", "Value"},
            {{"Matches with a K/D", whole_count(with_kd)},
             {"K/D over all of them", fixed_number(player.total.kd(), 2)},
             {"K/D of the last " + window, fixed_number(latest, 2)},
             {"Highest K/D of " + window + " in a row", fixed_number(best, 2)},
             {"Lowest K/D of " + window + " in a row", fixed_number(lowest, 2)}},
            1),
      true);
}

void score_per_minute_figure(PageWriter& page, const PlayerFigures& player) {
  std::size_t with_spm = 0;
  boost::json::array spm_points = points_json(player, &MatchPoint::score_per_minute, 1, &with_spm);
  double spm_sum = 0;
  std::optional<double> spm_best, spm_latest;
  for (const MatchPoint& point : player.points) {
    if (!point.score_per_minute) continue;
    spm_sum += *point.score_per_minute;
    spm_latest = point.score_per_minute;
    spm_best = std::max(spm_best.value_or(*spm_latest), *spm_latest);
  }
  const std::optional<double> mean =
      with_spm ? std::optional(spm_sum / static_cast<double>(with_spm)) : std::nullopt;
  page.figure(
      boost::json::object{{"kind", "timeline"},
                          {"y", "Score per minute"},
                          {"series", boost::json::array{series("Score per minute",
                                                               std::move(spm_points), "dots", 2)}}},
      escape_html("Score per minute of each match, by the match's start." +
                  thinning_note(with_spm)),
      "Score per minute of " + player.player,
      table({"Figure", "Value"},
            {{"Matches with a score per minute", whole_count(with_spm)},
             {"Mean", fixed_number(mean, 1)},
             {"Best", fixed_number(spm_best, 1)},
             {"Latest", fixed_number(spm_latest, 1)}},
            1));
}

// "03-01 05:00" of "2026-03-01 05:00": the bars' labels leave out the year. A
// text without a year ("?" for a moment the C library cannot break down) stays whole.
std::string without_year(const std::string& date_time) {
  const std::size_t dash = date_time.find('-', 1);
  return dash == std::string::npos ? date_time : date_time.substr(dash + 1);
}

// Sessions: the chart oldest to newest, the table newest first.
void sessions_figure(PageWriter& page, const PlayerFigures& player) {
  KdAndWinRateBars bars;
  const std::size_t shown = std::min(player.sessions.size(), kSessionBars);
  for (std::size_t i = shown; i-- > 0;) {
    const Session& session = player.sessions[i];
    bars.add(without_year(date_time_utc(session.start_seconds)), session.tally);
  }
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < std::min(player.sessions.size(), kSessionRows); ++i) {
    const Session& session = player.sessions[i];
    rows.push_back({date_time_utc(session.start_seconds),
                    duration_text(static_cast<double>(
                        seconds_between(session.start_seconds, session.end_seconds))),
                    whole_count(session.tally.matches), fixed_number(session.tally.kd(), 2),
                    percentage(session.tally.win_rate())});
  }
  page.figure(
      bars.plot(false),
      escape_html("K/D and win rate per session (matches less than an hour apart), the latest " +
                  std::to_string(shown) + " of " + whole_count(player.sessions.size()) +
                  ", oldest on the left; the table lists them newest first."),
      "Sessions of " + player.player,
      table({"Start (UTC)", "Length", "Matches", "K/D", "Win rate"}, rows, 2));
}

void recent_matches(Html& out, const PlayerFigures& player) {
  const std::size_t shown = std::min(player.matches.size(), kRecentMatches);
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < shown; ++i) {
    const ArchivedMatch& match = player.matches[player.matches.size() - 1 - i];
    rows.push_back({date_time_utc(match.start_seconds), group_name(match.mode),
                    group_name(match.map), result_cell(match.result), count_text(match.kills),
                    count_text(match.deaths), fixed_number(match_kd(match), 2),
                    count_text(match.score)});
  }
  out +=
      "<h3>The last " + escape_html(std::to_string(shown)) +
      " matches</h3><div class=\"panel scroll\">" +
      table({"Start (UTC)", "Mode", "Map", "Result", "Kills", "Deaths", "K/D", "Score"}, rows, 4) +
      "</div>";
}

void player_section(PageWriter& page, const PlayerFigures& player, std::size_t index) {
  Html& out = page.out();
  const Html name = escape_html(player.player);
  out += "<section id=\"player-" + escape_html(std::to_string(index)) + "\" data-player=\"" + name +
         "\"><h2>" + name + "</h2>";
  const Tally& total = player.total;
  out += "<div class=\"cards\">";
  out += card("Matches", "matches", whole_count(total.matches));
  out += card("Win rate", "win-rate", percentage(total.win_rate()));
  out += card("K/D", "kd", fixed_number(total.kd(), 2));
  out +=
      card("Kills", "kills", count_text(total.has_kd ? std::optional(total.kills) : std::nullopt));
  out += card("Deaths", "deaths",
              count_text(total.has_kd ? std::optional(total.deaths) : std::nullopt));
  out += card("Sessions", "sessions", whole_count(player.sessions.size()));
  out += "</div><p class=\"note\">From " +
         escape_html(date_time_utc(player.matches.front().start_seconds)) + " to " +
         escape_html(date_time_utc(player.matches.back().start_seconds)) + " UTC.</p>";
  out += "<div class=\"charts\">";
  kd_figure(page, player);
  score_per_minute_figure(page, player);
  sessions_figure(page, player);
  group_figure(page, player.modes, "mode", player.player, 12);
  group_figure(page, player.maps, "map", player.player, 15);
  out += "</div>";
  recent_matches(out, player);
  out += "</section>";
}

void top_weapons_figure(PageWriter& page, const std::vector<WeaponFigures>& weapons) {
  boost::json::array labels, kills, accuracy;
  std::vector<std::vector<Cell>> rows;
  for (const WeaponFigures& weapon : weapons) {
    labels.push_back(boost::json::string(weapon.name));
    kills.push_back(json_number(weapon.kills));
    accuracy.push_back(
        json_number(weapon.accuracy ? std::optional(*weapon.accuracy * 100) : std::nullopt, 1));
    rows.push_back({weapon.name, count_text(weapon.kills),
                    weapon.accuracy ? fixed_number(*weapon.accuracy * 100, 1) + "%" : "\u2013"});
  }
  page.figure(
      boost::json::object{
          {"kind", "bars"},
          {"horizontal", true},
          {"labels", std::move(labels)},
          {"series",
           boost::json::array{
               boost::json::object{{"label", "Kills"}, {"values", std::move(kills)}},
               boost::json::object{
                   {"label", "Accuracy"}, {"values", std::move(accuracy)}, {"unit", "%"}}}}},
      escape_html("The " + std::to_string(weapons.size()) +
                  " weapons with the most lifetime kills, and their accuracy."),
      "Top weapons", table({"Weapon", "Kills", "Accuracy"}, rows, 1));
}

void time_per_mode_figure(PageWriter& page, const std::vector<ModeTime>& modes) {
  boost::json::array labels, hours;
  std::vector<std::vector<Cell>> rows;
  for (const ModeTime& mode : modes) {
    labels.push_back(boost::json::string(mode.name));
    hours.push_back(json_number(mode.seconds / 3600, 1));
    rows.push_back({mode.name, duration_text(mode.seconds)});
  }
  page.figure(boost::json::object{{"kind", "bars"},
                                  {"horizontal", true},
                                  {"labels", std::move(labels)},
                                  {"series",
                                   boost::json::array{boost::json::object{
                                       {"label", "Hours played"}, {"values", std::move(hours)}}}}},
              Html("Lifetime time played per mode, in hours."), "Time played per mode",
              table({"Mode", "Time played"}, rows, 1));
}

void lifetime_section(PageWriter& page, const std::optional<LifetimeFigures>& lifetime) {
  Html& out = page.out();
  out += "<section id=\"lifetime\"><h2>Lifetime</h2>";
  if (!lifetime) {
    out +=
        "<p class=\"note\" data-field=\"lifetime-note\">The lifetime part is left out: there is no "
        "usable <code>stats/stats.json</code>. Fetch it with <code>velmora-stats -p NAME</code> "
        "and make the report again.</p></section>";
    return;
  }
  if (!lifetime->player.empty()) {
    out += "<p class=\"note\">From <code>stats/stats.json</code> of " +
           escape_html(lifetime->player) + ".</p>";
  }
  out += "<div class=\"cards\">";
  out += card("K/D", "lifetime-kd", fixed_number(lifetime->kd, 2));
  out += card("Win rate", "lifetime-win-rate", percentage(lifetime->win_rate));
  out += card("Kills", "lifetime-kills", count_text(lifetime->kills));
  out += card("Deaths", "lifetime-deaths", count_text(lifetime->deaths));
  out += card("Time played", "lifetime-time",
              lifetime->time_played ? duration_text(*lifetime->time_played) : "\u2013");
  out += card("Score per minute", "lifetime-spm", fixed_number(lifetime->score_per_minute, 1));
  out += "</div><div class=\"charts\">";
  if (!lifetime->top_weapons.empty()) top_weapons_figure(page, lifetime->top_weapons);
  if (!lifetime->time_per_mode.empty()) time_per_mode_figure(page, lifetime->time_per_mode);
  out += "</div>";
  if (lifetime->top_weapons.empty() && lifetime->time_per_mode.empty()) {
    out += "<p class=\"note\">stats.json holds no weapon or mode statistics.</p>";
  }
  out += "</section>";
}

void comparison_section(PageWriter& page, std::span<const PlayerFigures> players) {
  boost::json::array all;
  std::vector<std::vector<Cell>> rows;
  bool thinned = false;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const PlayerFigures& player = players[i];
    std::size_t plotted = 0;
    all.push_back(rolling_kd_series(player, static_cast<int>(i), player.player, &plotted));
    thinned = thinned || plotted > kMaxChartPoints;
    std::optional<double> latest;
    for (const MatchPoint& point : player.points) {
      if (point.rolling_kd) latest = point.rolling_kd;
    }
    rows.push_back({player.player, whole_count(player.matches.size()),
                    fixed_number(player.total.kd(), 2), fixed_number(latest, 2)});
  }
  const std::string window = std::to_string(kRollingWindow);
  page.out() += "<section id=\"comparison\"><h2>Players compared</h2><div class=\"charts\">";
  page.figure(
      boost::json::object{
          {"kind", "timeline"}, {"y", "K/D of the last " + window}, {"series", std::move(all)}},
      "Each player's K/D (kills over deaths) of their last " + escape_html(window) +
          " matches together, by the match's start." +
          (thinned ? " Long histories are drawn with " + escape_html(whole_count(kMaxChartPoints)) +
                         " evenly spread matches."
                   : Html()),
      "Rolling K/D of every player",
      table({"Player", "Matches", "K/D", "K/D of the last " + window}, rows, 1), true);
  page.out() += "</div></section>";
}

Html header(std::span<const PlayerFigures> players, const Html& title, std::int64_t made_at) {
  std::size_t matches = 0;
  std::int64_t first = 0, last = 0;
  for (const PlayerFigures& player : players) {
    const std::int64_t start = player.matches.front().start_seconds;
    const std::int64_t end = player.matches.back().start_seconds;
    first = matches == 0 ? start : std::min(first, start);
    last = matches == 0 ? end : std::max(last, end);
    matches += player.matches.size();
  }
  Html out = "<header><h1>" + title + "</h1><dl class=\"facts\">";
  const auto fact = [&out](std::string_view label, std::string_view field, std::string_view value) {
    out += "<div><dt>" + escape_html(label) + "</dt><dd data-field=\"" + escape_html(field) +
           "\">" + escape_html(value) + "</dd></div>";
  };
  fact(players.size() == 1 ? "Player" : "Players", "players",
       players.size() == 1 ? players[0].player : std::to_string(players.size()));
  fact("Matches archived", "matches", whole_count(matches));
  if (matches > 0) {
    fact("First", "first", date_utc(first));
    fact("Last", "last", date_utc(last));
  }
  fact("Made", "made", date_time_utc(made_at) + " UTC");
  out += "</dl>";
  if (players.size() > 1) {
    out += "<nav>";
    for (std::size_t i = 0; i < players.size(); ++i) {
      out += "<a href=\"#player-" + escape_html(std::to_string(i)) + "\">" +
             escape_html(players[i].player) + "</a>";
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
  std::string page;
  std::size_t from = 0;
  while (true) {
    const std::size_t open = shell.find('@', from);
    if (open == std::string_view::npos) break;
    const std::size_t close = shell.find('@', open + 1);
    if (close == std::string_view::npos) throw std::logic_error("page.html: an @ is not closed");
    const auto part = parts.find(shell.substr(open + 1, close - open - 1));
    if (part == parts.end()) throw std::logic_error("page.html names a part the page lacks");
    page.append(shell.substr(from, open - from));
    page.append(part->second);
    from = close + 1;
  }
  page.append(shell.substr(from));
  return page;
}

}  // namespace

std::string report_page(std::span<const PlayerFigures> players,
                        const std::optional<LifetimeFigures>& lifetime, std::int64_t made_at) {
  PageWriter page;
  const Html title =
      players.size() == 1 ? "Match report: " + escape_html(players[0].player)
      : players.empty()
          ? Html("Match report")
          : "Match report: " + escape_html(std::to_string(players.size())) + " players";
  Html& out = page.out();
  out += header(players, title, made_at);
  out += "<main>";
  if (players.empty()) out += kEmptyArchive;
  lifetime_section(page, lifetime);
  if (players.size() > 1) comparison_section(page, players);
  for (std::size_t i = 0; i < players.size(); ++i) player_section(page, players[i], i);
  out +=
      "</main><footer>Made by velmora-stats. Every match is in <code>matches.csv</code> beside "
      "this page. Charts drawn with Chart.js (MIT License).</footer><ol id=\"page-errors\" "
      "hidden></ol>";

  // Each style and script of ours starts on a line of its own after its tag.
  const std::string style = "\n" + std::string(page_style());
  const std::string error_script = "\n" + std::string(page_error_script());
  const std::string chart_script = "\n" + std::string(page_chart_script());
  const std::string_view library = chartjs_bundle();
  const std::string hashes =
      csp_hash(error_script) + " " + csp_hash(library) + " " + csp_hash(chart_script);
  const std::string data = script_json(boost::json::object{{"charts", page.take_charts()}});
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
