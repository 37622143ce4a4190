/*
 * Builds one self-contained HTML report from match figures that are already computed.
 * report_page() writes the header, then the lifetime, comparison and player sections, all into one
 * PageWriter. That writer gathers two things side by side: the body HTML and a JSON object of
 * chart plots. Each canvas names its plot by id, and the chart script looks it up in the browser,
 * so the plots may be taken out only after the last section is written. The page is assembled at
 * the end, with inline style and scripts and a content policy that admits scripts by their hash.
 */
#include "tool/report_page.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cmath>
#include <string_view>
#include <vector>

#include "tool/chartjs_bundle.hpp"
#include "tool/report_text.hpp"

namespace velmora::tool {
namespace {

// The custom properties are shared with the chart script, which reads --c1 to --c6, --muted,
// --grid and --font by name; renaming one here leaves the charts without that color or font. The
// dark block redefines only colors, so --font comes from the first block in both schemes. The
// .chart-box needs its position and fixed height because the charts are told not to keep an aspect
// ratio and fill their parent instead.
constexpr std::string_view kStyle = R"css(
:root {
  color-scheme: light dark;
  --bg: #f4f6f9; --card: #ffffff; --fg: #1b2130; --muted: #5a6376; --grid: rgba(20, 30, 50, 0.09);
  --accent: #2563c9; --win: #16845b; --loss: #c0392b;
  --c1: #2f6fde; --c2: #e8743b; --c3: #14a276; --c4: #c44ea1; --c5: #8a63d2; --c6: #b8920f;
  --font: system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", "DejaVu Sans", sans-serif;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #11141a; --card: #1a1f28; --fg: #e5e8ee; --muted: #9aa3b4; --grid: rgba(255, 255, 255, 0.1);
    --accent: #7aa7ff; --win: #4cc995; --loss: #ff7b6b;
    --c1: #6f9fff; --c2: #ff9a62; --c3: #3fd0a0; --c4: #ec7ccb; --c5: #b193ff; --c6: #e6c34a;
  }
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--fg); font: 15px/1.5 var(--font); }
.page { max-width: 1140px; margin: 0 auto; padding: 28px 20px 48px; }
h1 { font-size: 1.75rem; margin: 0 0 4px; line-height: 1.2; overflow-wrap: anywhere; }
h2 { font-size: 1.35rem; margin: 40px 0 12px; overflow-wrap: anywhere; }
h3 { font-size: 1.05rem; margin: 24px 0 10px; }
a { color: var(--accent); }
.subtitle, .note, figcaption { color: var(--muted); }
.facts { display: flex; flex-wrap: wrap; gap: 6px 24px; margin: 12px 0 0; }
.facts div { display: flex; gap: 6px; }
.facts dt { color: var(--muted); }
.facts dd { margin: 0; font-weight: 600; }
nav { margin-top: 12px; display: flex; flex-wrap: wrap; gap: 8px; }
nav a { background: var(--card); padding: 4px 12px; border-radius: 999px; text-decoration: none; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(150px, 1fr)); gap: 12px; }
.card, figure, .panel { background: var(--card); border-radius: 12px; box-shadow: 0 1px 3px rgba(0, 0, 0, 0.08); }
.card { padding: 12px 16px; }
.card .label { color: var(--muted); font-size: 0.85rem; }
.card .value { font-size: 1.5rem; font-weight: 650; font-variant-numeric: tabular-nums; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(100%, 470px), 1fr)); gap: 16px; margin-top: 16px; }
.charts .wide { grid-column: 1 / -1; }
figure { margin: 0; padding: 16px; min-width: 0; }
.chart-box { position: relative; height: 280px; }
figcaption { font-size: 0.9rem; margin-top: 8px; }
details { margin-top: 6px; font-size: 0.9rem; }
summary { cursor: pointer; color: var(--accent); }
.panel { padding: 8px 16px 12px; margin-top: 16px; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; }
th, td { padding: 5px 8px; text-align: left; border-bottom: 1px solid var(--grid); white-space: nowrap; }
th { color: var(--muted); font-weight: 600; }
.num { text-align: right; }
.win { color: var(--win); font-weight: 600; }
.loss { color: var(--loss); }
.empty { text-align: center; padding: 48px 16px; }
.empty p { max-width: 560px; margin: 8px auto; }
code { font-size: 0.9em; white-space: nowrap; }
footer { margin-top: 40px; color: var(--muted); font-size: 0.85rem; }
#page-errors { color: var(--loss); }
@media (max-width: 600px) {
  body { font-size: 14px; }
  .page { padding: 18px 12px 32px; }
  h1 { font-size: 1.4rem; }
  .chart-box { height: 240px; }
  .card .value { font-size: 1.3rem; }
  figure { padding: 12px 10px; }
}
)css";

// Runs before the chart library so that its errors are caught as well.
constexpr std::string_view kErrorScript = R"js(
(function () {
  'use strict';
  var count = 0;
  window.reportError = function (text) {
    var list = document.getElementById('page-errors');
    var item = document.createElement('li');
    item.textContent = text;
    list.appendChild(item);
    list.hidden = false;
    count += 1;
    document.documentElement.setAttribute('data-errors', String(count));
  };
  window.addEventListener('error', function (event) { window.reportError('Error: ' + event.message); });
  window.addEventListener('unhandledrejection', function (event) {
    window.reportError('Unhandled rejection: ' + event.reason);
  });
  document.addEventListener('securitypolicyviolation', function (event) {
    window.reportError('Blocked by the page policy: ' + event.violatedDirective + ' ' + event.blockedURI);
  });
})();
)js";

// Draws each canvas from the plot that its data-chart id names. Points are pairs of milliseconds
// and value. bars() has room for two series, the second on an opposite axis of its own, and notes
// are picked by bar index, so they must run parallel to labels. Horizontal charts grow with their
// rows: 12 bars give 12 * 28 + 90 = 426 px, and 3 bars give the minimum of 200. The data-ready
// mark is set once every canvas has rendered, or at once when there is none; a chart that throws
// is listed as an error instead. Colors are read once, at load.
constexpr std::string_view kChartScript = R"js(
(function () {
  'use strict';
  var root = document.documentElement;
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var style = getComputedStyle(root);
  function css(name) { return style.getPropertyValue(name).trim(); }
  var palette = ['--c1', '--c2', '--c3', '--c4', '--c5', '--c6'].map(css);
  Chart.defaults.color = css('--muted');
  Chart.defaults.borderColor = css('--grid');
  Chart.defaults.font.family = css('--font');
  Chart.defaults.animation = false;
  Chart.defaults.maintainAspectRatio = false;
  Chart.defaults.plugins.legend.labels.boxWidth = 12;

  var canvases = Array.prototype.slice.call(document.querySelectorAll('canvas[data-chart]'));
  var pending = canvases.length;
  function ready() {
    root.setAttribute('data-draw-ms', performance.now().toFixed(1));
    root.setAttribute('data-ready', 'true');
  }
  var drawnPlugin = {
    id: 'drawn',
    afterRender: function (chart) {
      var canvas = chart.canvas;
      if (canvas.getAttribute('data-drawn') === 'true') return;
      canvas.setAttribute('data-drawn', 'true');
      pending -= 1;
      if (pending === 0) ready();
    }
  };
  function day(ms) { return new Date(ms).toISOString().slice(0, 10); }
  function moment(ms) { return new Date(ms).toISOString().slice(0, 16).replace('T', ' ') + ' UTC'; }
  function color(index) { return palette[index % palette.length]; }

  function timeline(plot) {
    // The axis spans the matches, a day either side of a single one.
    var low = Infinity, high = -Infinity;
    plot.series.forEach(function (series) {
      series.points.forEach(function (point) {
        low = Math.min(low, point[0]);
        high = Math.max(high, point[0]);
      });
    });
    if (low === high) { low -= 86400000; high += 86400000; }
    return {
      type: 'line',
      data: {
        datasets: plot.series.map(function (series, index) {
          var dots = series.style === 'dots';
          var shade = color(series.color === undefined ? index : series.color);
          return {
            label: series.label, data: series.points, borderColor: shade, backgroundColor: shade,
            showLine: !dots, pointRadius: dots || series.points.length === 1 ? 2 : 0,
            pointHoverRadius: 4,
            borderWidth: dots ? 0 : 2, spanGaps: true
          };
        })
      },
      options: {
        normalized: true,
        interaction: { mode: 'nearest', intersect: false },
        scales: {
          x: {
            type: 'linear', min: isFinite(low) ? low : undefined, max: isFinite(high) ? high : undefined,
            ticks: { maxTicksLimit: 6, callback: function (value) { return day(value); } }
          },
          y: { beginAtZero: true, title: { display: true, text: plot.y } }
        },
        plugins: {
          tooltip: { callbacks: { title: function (items) { return moment(items[0].parsed.x); } } }
        }
      }
    };
  }

  function bars(plot) {
    var horizontal = !!plot.horizontal;
    var index = horizontal ? 'y' : 'x';
    var first = horizontal ? 'x' : 'y';
    var scales = {};
    scales[index] = {
      ticks: {
        autoSkip: !horizontal,
        // Long names are cut on the axis; the tooltip and the table give them whole.
        callback: function (value) {
          var label = String(this.getLabelForValue(value));
          return label.length > 22 ? label.slice(0, 21) + '\u2026' : label;
        }
      }
    };
    var datasets = plot.series.map(function (series, position) {
      var axis = position === 0 ? first : first + '2';
      scales[axis] = {
        beginAtZero: true,
        position: horizontal ? (position === 0 ? 'bottom' : 'top') : (position === 0 ? 'left' : 'right'),
        grid: { drawOnChartArea: position === 0 },
        title: { display: true, text: series.label }
      };
      if (series.max !== undefined) scales[axis].max = series.max;
      var dataset = { label: series.label, data: series.values, backgroundColor: color(position),
                      borderRadius: 3, unit: series.unit || '' };
      dataset[horizontal ? 'xAxisID' : 'yAxisID'] = axis;
      return dataset;
    });
    return {
      type: 'bar',
      data: { labels: plot.labels, datasets: datasets },
      options: {
        indexAxis: index,
        scales: scales,
        plugins: {
          legend: { display: datasets.length > 1 },
          tooltip: {
            callbacks: {
              label: function (item) {
                var value = horizontal ? item.parsed.x : item.parsed.y;
                return item.dataset.label + ': ' + value + item.dataset.unit;
              },
              footer: function (items) { return plot.notes ? plot.notes[items[0].dataIndex] : ''; }
            }
          }
        }
      }
    };
  }

  canvases.forEach(function (canvas) {
    try {
      var plot = data.charts[canvas.getAttribute('data-chart')];
      if (plot.kind === 'bars' && plot.horizontal) {
        canvas.parentNode.style.height = Math.max(200, plot.labels.length * 28 + 90) + 'px';
      }
      var config = plot.kind === 'timeline' ? timeline(plot) : bars(plot);
      config.plugins = [drawnPlugin];
      new Chart(canvas, config);
    } catch (error) {
      window.reportError('Chart ' + canvas.getAttribute('data-chart') + ': ' + error);
    }
  });
  if (canvases.length === 0) ready();
})();
)js";

// Gives the source expression that lets one inline script run under the page's policy. The browser
// hashes the exact text between the script tags, so the view passed here must be byte for byte
// what is written there, including the newline that opens each raw string.
std::string csp_hash(std::string_view script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 turns every 3 bytes into 4 characters and EVP_EncodeBlock adds a terminating zero, so
  // twice the largest digest is enough room. A SHA-256 digest of 32 bytes becomes 44 characters;
  // the returned size leaves the zero out.
  unsigned char encoded[2 * EVP_MAX_MD_SIZE];
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), size) + "'";
}

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// JSON has no notation for NaN or infinity, so those become null just like a missing value. In a
// chart a null is a bar that is not drawn, which keeps the value arrays as long as the labels.
boost::json::value json_number(std::optional<double> value, int decimals) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return rounded(*value, decimals);
}

// Rounds to a whole number and puts commas between groups of three digits.
std::string count_text(double count) {
  std::string digits = fixed_number(count, 0);
  const std::size_t start = digits.starts_with('-') ? 1 : 0;
  // Works from the right, so an insertion never shifts a place still to be handled. "1234567" has
  // 7 digits: a comma goes in at 4, then at 1, giving "1,234,567". The start offset keeps the
  // minus sign out of the count, so "-123" does not become "-,123".
  for (std::size_t at = digits.size(); at > start + 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Overload for figures that may be missing, shown as an en dash so that an unknown count is not
// mistaken for 0.
std::string count_text(std::optional<double> count) {
  return count ? count_text(*count) : "\u2013";
}

// Shows the two largest units, at most. The time is rounded to the nearest minute first, and all
// units are taken from that one number so they cannot disagree. 5400 s is 90 minutes, "1 h 30
// min"; 90000 s is 1500 minutes, "1 d 1 h", as minutes are dropped once there are days; 20 s is "0
// min".
std::string duration_text(double seconds) {
  const long long minutes = std::llround(seconds / 60);
  const long long days = minutes / 1440;
  const long long hours = minutes / 60 % 24;
  if (days > 0) return count_text(static_cast<double>(days)) + " d " + std::to_string(hours) + " h";
  if (hours > 0) return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
  return std::to_string(minutes % 60) + " min";
}

// One table cell: escaped HTML and, when it has one, the class of its result.
struct Cell {
  // The constructors are implicit on purpose, so that rows can be written as plain brace lists of
  // strings. The caller must have escaped the text: table() writes it as it stands.
  Cell(std::string html_text) : html(std::move(html_text)) {}
  // Needed beside the string overload: a literal in a row would otherwise take two user-defined
  // conversions, to std::string and then to Cell, and the language allows only one implicitly.
  Cell(const char* html_text) : html(html_text) {}
  Cell(std::string html_text, std::string_view css_class)
      : html(std::move(html_text)), css(css_class) {}
  std::string html;
  // A view, not a copy, so it must point to text that outlives the cell. result_cell() passes
  // string literals, which do.
  std::string_view css;
};

// Only the exact texts "win" and "loss" get a color class. Any other result is shown as it is
// without one, and an empty result becomes an en dash.
Cell result_cell(const std::string& result) {
  const std::string_view css = result == "win" ? "win" : result == "loss" ? "loss" : "";
  return Cell(escape_html(result.empty() ? "\u2013" : result), css);
}

// Builds the page from top to bottom; charts register their data as they go.
class PageWriter {
 public:
  // Sections append their own markup straight to this string. A reference to it stays good across
  // calls of figure(), which appends to the same object, so markup and figures land in the order
  // of the calls.
  std::string& out() { return out_; }

  /** A chart in a figure with a caption and a table of its numbers. */
  void figure(boost::json::object plot, std::string_view caption, std::string_view label,
              std::string_view table, bool wide = false) {
    // The number of plots so far serves as the next id: "c0", "c1" and so on. The same id goes
    // into data-chart and is the key under "charts" in the page data, which is how the script
    // joins the two. Plots must not be removed in between, or an id would be given out twice.
    const std::string id = "c" + std::to_string(charts_.size());
    charts_[id] = std::move(plot);
    out_ += wide ? "<figure class=\"wide\">" : "<figure>";
    out_ += "<div class=\"chart-box\"><canvas data-chart=\"" + id + "\" role=\"img\" aria-label=\"";
    // Only the label is escaped here. The caption and the table go in as finished HTML, so callers
    // escape those themselves and pass the label raw; escaping it beforehand would show entities
    // to screen readers.
    out_ += escape_html(label);
    out_ += "\"></canvas></div><figcaption>";
    out_ += caption;
    out_ += "</figcaption><details><summary>The numbers</summary><div class=\"scroll\">";
    out_ += table;
    out_ += "</div></details></figure>";
  }

  // Moves the plots out and leaves the writer without them. Call it once, after the last figure: a
  // later figure would get an id that is already on the page, and its plot would be missing from
  // the data.
  boost::json::object take_charts() { return std::move(charts_); }

 private:
  // The body markup so far, written through out() by the sections and directly by figure().
  std::string out_;
  // The plots by chart id; the size of this object also determines the next id.
  boost::json::object charts_;
};

// A table of a header and rows of cells; the columns from `first_numeric` on
// are aligned right.
std::string table(const std::vector<std::string>& header,
                  const std::vector<std::vector<Cell>>& rows, std::size_t first_numeric) {
  // Header texts are escaped below, while cells are not, since a Cell already holds HTML. Column
  // numbers start at 0: with first_numeric 1, only the first column is aligned left. No rows gives
  // a table with a header and an empty body.
  std::string html = "<table><thead><tr>";
  for (std::size_t i = 0; i < header.size(); ++i) {
    html += i >= first_numeric ? "<th class=\"num\">" : "<th>";
    html += escape_html(header[i]) + "</th>";
  }
  html += "</tr></thead><tbody>";
  for (const std::vector<Cell>& row : rows) {
    html += "<tr>";
    for (std::size_t i = 0; i < row.size(); ++i) {
      std::string css(row[i].css);
      // A cell can have a result class and be numeric as well; the space keeps the two class names
      // apart, as in "win num".
      if (i >= first_numeric) css += css.empty() ? "num" : " num";
      html += css.empty() ? "<td>" : "<td class=\"" + css + "\">";
      html += row[i].html + "</td>";
    }
    html += "</tr>";
  }
  return html + "</tbody></table>";
}

// Turns one optional field of the player's points into chart pairs. The pointer to member lets the
// same code serve the K/D, the rolling mean and the score per minute. *plotted, which may be null,
// receives the number of points that have a value before thinning, not the number drawn.
boost::json::array points_json(const PlayerFigures& player,
                               std::optional<double> MatchPoint::*field, int decimals,
                               std::size_t* plotted) {
  // Points without a value are dropped before thinning, so that they do not use up places in the
  // chart. The indices kept below therefore count within with_value and have to be mapped back
  // through it to reach the player's points.
  std::vector<std::size_t> with_value;
  for (std::size_t i = 0; i < player.points.size(); ++i) {
    if (player.points[i].*field) with_value.push_back(i);
  }
  const std::vector<std::size_t> kept = thinned_indices(with_value.size(), kMaxChartPoints);
  boost::json::array points;
  points.reserve(kept.size());
  for (const std::size_t k : kept) {
    const MatchPoint& point = player.points[with_value[k]];
    // The script's dates count in milliseconds, hence the factor 1000. Dereferencing the field
    // relies on the filter above, which let through only points that have it.
    points.push_back(
        boost::json::array{point.start_seconds * 1000, rounded(*(point.*field), decimals)});
  }
  if (plotted) *plotted = with_value.size();
  return points;
}

// The limit is the one points_json() thins to, and total is the count it reports, so the note
// appears exactly when points were left out. It starts with a space because it is appended to a
// finished sentence.
std::string thinning_note(std::size_t total) {
  if (total <= kMaxChartPoints) return "";
  return " Of its " + count_text(static_cast<double>(total)) + " matches, " +
         count_text(static_cast<double>(kMaxChartPoints)) + " evenly spread ones are drawn.";
}

// One line or dot series in the shape timeline() of the chart script reads. The color is an index
// into its palette of six, where it wraps around, so 6 gives the same color as 0.
boost::json::object series(std::string_view label, boost::json::array points,
                           std::string_view style, int color) {
  return {{"label", label}, {"points", std::move(points)}, {"style", style}, {"color", color}};
}

// Draws K/D and win rate per group as horizontal bars, with a table below. The groups are taken in
// the order given, so the caller must pass them with the most played first for the caption to
// hold. The chart stops at max_bars while the table goes on: with 20 maps and a limit of 15, 15
// are drawn and 20 listed.
void group_figure(PageWriter& page, const std::vector<GroupFigures>& groups, std::string_view what,
                  std::string_view player, std::size_t max_bars) {
  boost::json::array labels, win_rates, kds, notes;
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const GroupFigures& group = groups[i];
    if (i < max_bars) {
      labels.push_back(boost::json::string(group.name));
      const std::optional<double> win_rate = group.tally.win_rate();
      // The tally gives the win rate as a fraction and the chart's axis ends at 100, so it is
      // multiplied here: 0.537 becomes 54. Without a win rate a null is still pushed, because
      // labels, values and notes are matched by position.
      win_rates.push_back(json_number(win_rate ? std::optional(*win_rate * 100) : std::nullopt, 0));
      kds.push_back(json_number(group.tally.kd(), 2));
      notes.push_back(boost::json::string(count_text(static_cast<double>(group.tally.matches)) +
                                          (group.tally.matches == 1 ? " match" : " matches")));
    }
    rows.push_back({escape_html(group.name), count_text(static_cast<double>(group.tally.matches)),
                    percentage(group.tally.win_rate()), fixed_number(group.tally.kd(), 2)});
  }
  boost::json::object plot{
      {"kind", "bars"},
      {"horizontal", true},
      {"labels", std::move(labels)},
      {"notes", std::move(notes)},
      {"series", boost::json::array{
                     boost::json::object{{"label", "K/D"}, {"values", std::move(kds)}},
                     boost::json::object{{"label", "Win rate"},
                                         {"values", std::move(win_rates)},
                                         {"unit", "%"},
                                         {"max", 100}},
                 }}};
  std::string caption = "K/D and win rate per " + std::string(what) + ", most played first";
  if (groups.size() > max_bars)
    caption += " (the " + std::to_string(max_bars) + " most played; the table lists all)";
  caption += "; the tooltip gives the matches played.";
  const std::string title = what == "mode" ? "Modes" : "Maps";
  // The caption is escaped here because figure() writes it as it stands; the player's name is
  // passed raw because figure() escapes the label.
  page.figure(std::move(plot), escape_html(caption), title + " of " + std::string(player),
              table({what == "mode" ? "Mode" : "Map", "Matches", "Win rate", "K/D"}, rows, 1));
}

// Writes the whole section of one player. It needs at least one match, since the period is read
// from the first and last. Matches are expected oldest first and sessions newest first; the loops
// below rely on both orders. The index makes the id that the links in the page header point to.
void player_section(PageWriter& page, const PlayerFigures& player, std::size_t index) {
  std::string& out = page.out();
  // Escaped once for both the attribute and the heading. Chart labels take the raw player.player
  // instead, because figure() escapes them.
  const std::string name = escape_html(player.player);
  out += "<section id=\"player-" + std::to_string(index) + "\" data-player=\"" + name + "\"><h2>" +
         name + "</h2>";
  const Tally& total = player.total;
  // The value goes in as finished HTML, so a caller with free text would have to escape it first;
  // the cards here hold formatted figures.
  auto card = [&](std::string_view label, std::string_view field, const std::string& value) {
    out += "<div class=\"card\"><div class=\"label\">" + std::string(label) +
           "</div><div class=\"value\" data-field=\"" + std::string(field) + "\">" + value +
           "</div></div>";
  };
  out += "<div class=\"cards\">";
  card("Matches", "matches", count_text(static_cast<double>(total.matches)));
  card("Win rate", "win-rate", percentage(total.win_rate()));
  card("K/D", "kd", fixed_number(total.kd(), 2));
  // Without a K/D in the tally, kills and deaths are shown as a dash, since a 0 would read as a
  // real total.
  card("Kills", "kills", count_text(total.has_kd ? std::optional(total.kills) : std::nullopt));
  card("Deaths", "deaths", count_text(total.has_kd ? std::optional(total.deaths) : std::nullopt));
  card("Sessions", "sessions", count_text(static_cast<double>(player.sessions.size())));
  out += "</div><p class=\"note\">From " + date_time_utc(player.matches.front().start_seconds) +
         " to " + date_time_utc(player.matches.back().start_seconds) + " UTC.</p>";
  out += "<div class=\"charts\">";

  // K/D per match and its rolling mean.
  std::size_t with_kd = 0;
  // Built before the call of figure() because its caption needs with_kd: the order in which
  // arguments are evaluated is not fixed, so the count has to be complete by then.
  boost::json::array kd_points = points_json(player, &MatchPoint::kd, 2, &with_kd);
  boost::json::array mean_points = points_json(player, &MatchPoint::rolling_kd, 3, nullptr);
  std::optional<double> best, lowest, latest;
  for (const MatchPoint& point : player.points) {
    if (!point.rolling_kd) continue;
    latest = point.rolling_kd;
    // The first mean stands in for the missing best and lowest, so no made-up start value is
    // needed. Means of 1.2, 0.9 and 1.5 give best 1.5, lowest 0.9 and latest 1.5. All three go
    // over every point, not just the ones drawn, and stay empty when no point has a mean.
    best = std::max(best.value_or(*latest), *latest);
    lowest = std::min(lowest.value_or(*latest), *latest);
  }
  page.figure(
      boost::json::object{
          {"kind", "timeline"},
          {"y", "K/D"},
          {"series",
           boost::json::array{series("K/D of the match", std::move(kd_points), "dots", 0),
                              series("Mean of the last 20", std::move(mean_points), "line", 1)}}},
      escape_html(
          "K/D per match (dots) and the mean of the last 20 matches (line), by the match's start." +
          thinning_note(with_kd)),
      "K/D per match of " + player.player,
      table({"Figure", "Value"},
            {{"Matches with a K/D", count_text(static_cast<double>(with_kd))},
             {"K/D over all of them", fixed_number(total.kd(), 2)},
             {"Latest mean of the last 20", fixed_number(latest, 2)},
             {"Highest mean of 20", fixed_number(best, 2)},
             {"Lowest mean of 20", fixed_number(lowest, 2)}},
            1),
      true);

  // Score per minute.
  std::size_t with_spm = 0;
  boost::json::array spm_points = points_json(player, &MatchPoint::score_per_minute, 1, &with_spm);
  double spm_sum = 0;
  std::optional<double> spm_best, spm_latest;
  // The sum covers the same points that points_json() counted in with_spm, so the mean below
  // divides by the right number. Each match weighs the same, however long it was. With no values,
  // the mean is left empty instead of dividing by zero.
  for (const MatchPoint& point : player.points) {
    if (!point.score_per_minute) continue;
    spm_sum += *point.score_per_minute;
    spm_latest = point.score_per_minute;
    spm_best = std::max(spm_best.value_or(*spm_latest), *spm_latest);
  }
  page.figure(
      boost::json::object{{"kind", "timeline"},
                          {"y", "Score per minute"},
                          {"series", boost::json::array{series("Score per minute",
                                                               std::move(spm_points), "dots", 2)}}},
      escape_html("Score per minute of each match, by the match's start." +
                  thinning_note(with_spm)),
      "Score per minute of " + player.player,
      table({"Figure", "Value"},
            {{"Matches with a score per minute", count_text(static_cast<double>(with_spm))},
             {"Mean", fixed_number(with_spm ? std::optional(spm_sum / static_cast<double>(with_spm))
                                            : std::nullopt,
                                   1)},
             {"Best", fixed_number(spm_best, 1)},
             {"Latest", fixed_number(spm_latest, 1)}},
            1));

  // Sessions: the chart oldest to newest, the table newest first.
  boost::json::array labels, kds, win_rates, notes;
  const std::size_t bars = std::min(player.sessions.size(), kSessionBars);
  // Sessions are stored newest first, so counting down puts the oldest of the chosen ones on the
  // left. With 3 bars, i takes the values 2, 1 and 0; with none the loop does not run, and the
  // unsigned index does not wrap inside the body.
  for (std::size_t i = bars; i-- > 0;) {
    const Session& session = player.sessions[i];
    // Cuts the first five characters to keep the axis labels short; the table below keeps the
    // whole text. substr() throws if the text is shorter than that.
    labels.push_back(boost::json::string(date_time_utc(session.start_seconds).substr(5)));
    kds.push_back(json_number(session.tally.kd(), 2));
    const std::optional<double> win_rate = session.tally.win_rate();
    win_rates.push_back(json_number(win_rate ? std::optional(*win_rate * 100) : std::nullopt, 0));
    notes.push_back(boost::json::string(count_text(static_cast<double>(session.tally.matches)) +
                                        (session.tally.matches == 1 ? " match" : " matches")));
  }
  std::vector<std::vector<Cell>> session_rows;
  // Counts up, unlike the chart, so the newest session is the first row. The table has its own
  // limit and may list more or fewer sessions than there are bars.
  for (std::size_t i = 0; i < std::min(player.sessions.size(), kSessionRows); ++i) {
    const Session& session = player.sessions[i];
    session_rows.push_back(
        {date_time_utc(session.start_seconds),
         duration_text(static_cast<double>(session.end_seconds - session.start_seconds)),
         count_text(static_cast<double>(session.tally.matches)),
         fixed_number(session.tally.kd(), 2), percentage(session.tally.win_rate())});
  }
  std::string caption =
      "K/D and win rate per session (matches less than an hour apart), the latest " +
      std::to_string(bars) + " of " + count_text(static_cast<double>(player.sessions.size())) +
      ", oldest on the left; the table lists them newest first.";
  page.figure(
      boost::json::object{
          {"kind", "bars"},
          {"labels", std::move(labels)},
          {"notes", std::move(notes)},
          {"series",
           boost::json::array{boost::json::object{{"label", "K/D"}, {"values", std::move(kds)}},
                              boost::json::object{{"label", "Win rate"},
                                                  {"values", std::move(win_rates)},
                                                  {"unit", "%"},
                                                  {"max", 100}}}}},
      escape_html(caption), "Sessions of " + player.player,
      table({"Start (UTC)", "Length", "Matches", "K/D", "Win rate"}, session_rows, 2));

  // The limits keep the charts to a readable height: 12 modes come to 426 px and 15 maps to 510 px
  // by the chart script's rule.
  group_figure(page, player.modes, "mode", player.player, 12);
  group_figure(page, player.maps, "map", player.player, 15);
  out += "</div>";

  // The latest matches, newest first.
  std::vector<std::vector<Cell>> recent;
  for (std::size_t i = 0; i < std::min(player.matches.size(), kRecentMatches); ++i) {
    // Matches are stored oldest first, so this reads from the end: with 50 matches, i = 0 takes
    // number 49. The bound in the loop keeps the index from going below 0.
    const ArchivedMatch& match = player.matches[player.matches.size() - 1 - i];
    recent.push_back({date_time_utc(match.start_seconds), escape_html(group_name(match.mode)),
                      escape_html(group_name(match.map)), result_cell(match.result),
                      count_text(match.kills), count_text(match.deaths),
                      fixed_number(match_kd(match), 2), count_text(match.score)});
  }
  // Numbers start at column 4, Kills, so that the result stays on the left with the other text
  // columns.
  const std::string recent_table =
      table({"Start (UTC)", "Mode", "Map", "Result", "Kills", "Deaths", "K/D", "Score"}, recent, 4);
  out += "<h3>The last " + std::to_string(std::min(player.matches.size(), kRecentMatches)) +
         " matches</h3><div class=\"panel scroll\">" + recent_table + "</div></section>";
}

// Writes the lifetime figures, or a note on how to get them when there are none. The section
// element is there in both cases. Figures that are missing one by one show as dashes, and a chart
// without data is left out.
void lifetime_section(PageWriter& page, const std::optional<LifetimeFigures>& lifetime) {
  std::string& out = page.out();
  out += "<section id=\"lifetime\"><h2>Lifetime</h2>";
  if (!lifetime) {
    out +=
        "<p class=\"note\" data-field=\"lifetime-note\">The lifetime part is left out: there is no "
        "usable <code>stats/stats.json</code>. Fetch it with <code>velmora-stats -p NAME</code> "
        "and make the report again.</p></section>";
    // The note above has already closed the section, so nothing may be added after it; all code
    // below can rely on lifetime having a value.
    return;
  }
  if (!lifetime->player.empty()) {
    out += "<p class=\"note\">From <code>stats/stats.json</code> of " +
           escape_html(lifetime->player) + ".</p>";
  }
  auto card = [&](std::string_view label, std::string_view field, const std::string& value) {
    out += "<div class=\"card\"><div class=\"label\">" + std::string(label) +
           "</div><div class=\"value\" data-field=\"" + std::string(field) + "\">" + value +
           "</div></div>";
  };
  out += "<div class=\"cards\">";
  card("K/D", "lifetime-kd", fixed_number(lifetime->kd, 2));
  card("Win rate", "lifetime-win-rate", percentage(lifetime->win_rate));
  card("Kills", "lifetime-kills", count_text(lifetime->kills));
  card("Deaths", "lifetime-deaths", count_text(lifetime->deaths));
  card("Time played", "lifetime-time",
       lifetime->time_played ? duration_text(*lifetime->time_played) : std::string("\u2013"));
  card("Score per minute", "lifetime-spm", fixed_number(lifetime->score_per_minute, 1));
  out += "</div><div class=\"charts\">";

  if (!lifetime->top_weapons.empty()) {
    boost::json::array labels, kills, accuracy;
    std::vector<std::vector<Cell>> rows;
    // Weapons are drawn in the order given and all of them are used; choosing and sorting happen
    // before this. Names go raw into the chart data but escaped into the table, which is HTML.
    for (const WeaponFigures& weapon : lifetime->top_weapons) {
      labels.push_back(boost::json::string(weapon.name));
      kills.push_back(weapon.kills);
      // Accuracy is a fraction, shown in percent: 0.234 becomes 23.4. A missing one is a null in
      // the chart and a dash in the table. Kills and accuracy get an axis each, as their scales
      // have nothing in common.
      accuracy.push_back(
          json_number(weapon.accuracy ? std::optional(*weapon.accuracy * 100) : std::nullopt, 1));
      rows.push_back({escape_html(weapon.name), count_text(weapon.kills),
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
        "The " + std::to_string(lifetime->top_weapons.size()) +
            " weapons with the most lifetime kills, and their accuracy.",
        "Top weapons", table({"Weapon", "Kills", "Accuracy"}, rows, 1));
  }
  if (!lifetime->time_per_mode.empty()) {
    boost::json::array labels, hours;
    std::vector<std::vector<Cell>> rows;
    for (const ModeTime& mode : lifetime->time_per_mode) {
      labels.push_back(boost::json::string(mode.name));
      // The chart needs one unit for all bars, so it uses hours with one decimal, while the table
      // writes the time out: 5400 s is 1.5 in the chart and "1 h 30 min" in the table.
      hours.push_back(rounded(mode.seconds / 3600, 1));
      rows.push_back({escape_html(mode.name), duration_text(mode.seconds)});
    }
    page.figure(
        boost::json::object{
            {"kind", "bars"},
            {"horizontal", true},
            {"labels", std::move(labels)},
            {"series", boost::json::array{boost::json::object{{"label", "Hours played"},
                                                              {"values", std::move(hours)}}}}},
        "Lifetime time played per mode, in hours.", "Time played per mode",
        table({"Mode", "Time played"}, rows, 1));
  }
  out += "</div>";
  // Says why no charts follow the cards, as the charts container above is then empty.
  if (lifetime->top_weapons.empty() && lifetime->time_per_mode.empty()) {
    out += "<p class=\"note\">stats.json holds no weapon or mode statistics.</p>";
  }
  out += "</section>";
}

// Draws the rolling K/D of all players on one time axis, each as a line, with a table of their
// totals. The player's position picks the color, so from the seventh player on colors repeat.
void comparison_section(PageWriter& page, std::span<const PlayerFigures> players) {
  boost::json::array all;
  std::vector<std::vector<Cell>> rows;
  bool thinned = false;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const PlayerFigures& player = players[i];
    std::size_t plotted = 0;
    all.push_back(series(player.player, points_json(player, &MatchPoint::rolling_kd, 3, &plotted),
                         "line", static_cast<int>(i)));
    // The count is taken before thinning, so exceeding the limit means that points were left out.
    // One such player is enough for the remark in the caption, whose number is written out there
    // and has to follow kMaxChartPoints.
    thinned = thinned || plotted > kMaxChartPoints;
    std::optional<double> latest;
    // The last mean found wins, which makes it the latest as long as the points run from oldest to
    // newest. A player without any mean keeps an empty value, shown in the table as missing.
    for (const MatchPoint& point : player.points) {
      if (point.rolling_kd) latest = point.rolling_kd;
    }
    rows.push_back({escape_html(player.player),
                    count_text(static_cast<double>(player.matches.size())),
                    fixed_number(player.total.kd(), 2), fixed_number(latest, 2)});
  }
  page.out() += "<section id=\"comparison\"><h2>Players compared</h2><div class=\"charts\">";
  page.figure(
      boost::json::object{
          {"kind", "timeline"}, {"y", "Mean K/D of the last 20"}, {"series", std::move(all)}},
      std::string("Each player's mean K/D over their last 20 matches, by the match's start.") +
          (thinned ? " Long histories are drawn with 2,000 evenly spread matches." : ""),
      "Rolling K/D of every player",
      table({"Player", "Matches", "K/D", "Latest mean of 20"}, rows, 1), true);
  page.out() += "</div></section>";
}

}  // namespace

// Returns the complete page. Every player passed must have at least one match, as the first and
// last are read without a check; players may be empty, and the page then says how to fill the
// archive. made_at is a time in seconds, like the match starts.
std::string report_page(std::span<const PlayerFigures> players,
                        const std::optional<LifetimeFigures>& lifetime, std::int64_t made_at) {
  PageWriter page;
  std::size_t matches = 0;
  std::int64_t first = 0, last = 0;
  for (const PlayerFigures& player : players) {
    const std::int64_t start = player.matches.front().start_seconds;
    const std::int64_t end = player.matches.back().start_seconds;
    // A match count of 0 marks the first player, so the start value of 0 is never compared with
    // real times; otherwise the earliest start would always come out as 0. It works because each
    // player adds at least one match.
    first = matches == 0 ? start : std::min(first, start);
    last = matches == 0 ? end : std::max(last, end);
    matches += player.matches.size();
  }
  // Holds HTML, with the name already escaped, as it is used unchanged in both the heading and the
  // title element.
  const std::string title = players.size() == 1 ? "Match report: " + escape_html(players[0].player)
                            : players.empty()
                                ? std::string("Match report")
                                : "Match report: " + std::to_string(players.size()) + " players";

  std::string& out = page.out();
  out += "<header><h1>" + title + "</h1>";
  out += "<dl class=\"facts\">";
  auto fact = [&](std::string_view label, std::string_view field, const std::string& value) {
    out += "<div><dt>" + std::string(label) + "</dt><dd data-field=\"" + std::string(field) +
           "\">" + value + "</dd></div>";
  };
  fact(players.size() == 1 ? "Player" : "Players", "players",
       players.size() == 1 ? escape_html(players[0].player) : std::to_string(players.size()));
  fact("Matches archived", "matches", count_text(static_cast<double>(matches)));
  // Without matches, first and last are still 0 and would show up as dates in 1970.
  if (matches > 0) {
    fact("First", "first", date_utc(first));
    fact("Last", "last", date_utc(last));
  }
  fact("Made", "made", date_time_utc(made_at) + " UTC");
  out += "</dl>";
  if (players.size() > 1) {
    out += "<nav>";
    for (std::size_t i = 0; i < players.size(); ++i) {
      // The target must match the id written by player_section(), which is called below with the
      // same index.
      out += "<a href=\"#player-" + std::to_string(i) + "\">" + escape_html(players[i].player) +
             "</a>";
    }
    out += "</nav>";
  }
  out += "</header><main>";
  if (players.empty()) {
    out +=
        "<section class=\"empty panel\" data-field=\"empty\"><h2>No matches archived yet</h2>"
        "<p>The archive <code>stats/history.sqlite</code> holds no matches, so there is nothing to "
        "draw "
        "yet.</p><p>Every fetch (<code>velmora-stats -p NAME</code>) adds the player's latest "
        "matches, "
        "and <code>velmora-stats --backfill -p NAME</code> brings the older ones. Then make the "
        "report "
        "again.</p></section>";
  }
  // Written even when there are no players, since the lifetime figures do not depend on the
  // archived matches. The comparison needs at least two players to have something to compare.
  lifetime_section(page, lifetime);
  if (players.size() > 1) comparison_section(page, players);
  for (std::size_t i = 0; i < players.size(); ++i) player_section(page, players[i], i);
  out +=
      "</main><footer>Made by velmora-stats. Every match is in <code>matches.csv</code> beside "
      "this page. "
      "Charts drawn with Chart.js (MIT License).</footer><ol id=\"page-errors\" hidden></ol>";

  // Comes after all sections, when every figure has registered its plot. The data is kept apart
  // from the markup, so its size can be counted in the reservation below.
  const std::string data = script_json(boost::json::object{{"charts", page.take_charts()}});
  const std::string_view bundle = chartjs_bundle();
  std::string html;
  // Saves copying the page over and over as it grows, with the chart library among the larger
  // parts. The sum is only an estimate; a string that needs more still grows by itself.
  html.reserve(out.size() + data.size() + bundle.size() + kStyle.size() + kChartScript.size() +
               2048);
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src ";
  // One hash for each of the three scripts below. They must be written with nothing added between
  // the tags, not even a line break, or the hash no longer matches and the browser refuses to run
  // them. With default-src 'none', the page can load nothing from elsewhere, so everything it
  // needs has to be inline.
  html += csp_hash(kErrorScript) + " " + csp_hash(bundle) + " " + csp_hash(kChartScript);
  html +=
      "; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">"
      "<meta name=\"color-scheme\" content=\"light dark\"><title>";
  html += title;
  html += "</title><style>";
  html += kStyle;
  html += "</style></head><body><div class=\"page\">";
  html += out;
  // A script element of type application/json is data that the browser does not run, so it needs
  // no hash. It comes before the chart script, which reads it by its id as soon as it starts.
  html += "</div><script type=\"application/json\" id=\"report-data\">";
  html += data;
  html += "</script><script>";
  // The order matters: the error handlers first, then the library that defines Chart, then the
  // script that uses it. All three follow the body markup, so the canvases and the error list
  // exist when they run.
  html += kErrorScript;
  html += "</script><script>";
  html += bundle;
  html += "</script><script>";
  html += kChartScript;
  html += "</script></body></html>\n";
  return html;
}

}  // namespace velmora::tool
