#include "tool/report/page_parts.hpp"

#include <algorithm>
#include <cmath>

#include "tool/report/number_text.hpp"

namespace velmora::tool {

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

// A bar's label with the number of matches beside it: "Crash (12)".
std::string counted(const std::string& name, std::size_t matches) {
  return name + " (" + whole_count(matches) + ")";
}

std::optional<double> percent(std::optional<double> fraction) {
  return fraction ? std::optional(*fraction * 100) : std::nullopt;
}

// A table of a header and rows of cells; the columns from `first_numeric` on
// are aligned right.
Html table(const std::vector<std::string>& header, const std::vector<std::vector<Cell>>& rows,
           std::size_t first_numeric, std::string_view css_class, std::span<const Html> row_ids) {
  Html html = css_class.empty() ? Html("<table><thead><tr>")
                                : "<table class=\"" + escape_html(css_class) + "\"><thead><tr>";
  for (std::size_t i = 0; i < header.size(); ++i) {
    html += i >= first_numeric ? Html("<th class=\"num\">") : Html("<th>");
    html += escape_html(header[i]) + "</th>";
  }
  html += "</tr></thead><tbody>";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<Cell>& row = rows[r];
    html += r < row_ids.size() ? "<tr id=\"" + row_ids[r] + "\">" : Html("<tr>");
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

// A moment as the page shows it: UTC here, the viewer's zone once the page's
// script has run. `minute` shows the time of day too.
Html time_html(std::int64_t seconds, bool minute) {
  if (!is_match_time(seconds)) return escape_html("?");
  const std::string text = minute ? date_time_utc(seconds) + " UTC" : date_utc(seconds);
  return "<time datetime=\"" + escape_html(iso8601_utc(seconds)) + "\" data-show=\"" +
         (minute ? Html("minute") : Html("day")) + "\">" + escape_html(text) + "</time>";
}

Html section_anchor(const TimeRange& range, std::string_view part, std::size_t index) {
  return escape_html(std::string(range.key) + "-" + std::string(part) + "-" +
                     std::to_string(index));
}

Html match_row_id(const Html& section, std::size_t match) {
  return section + "-match-" + escape_html(std::to_string(match));
}

std::vector<std::size_t> listed_matches(std::size_t count, std::span<const std::size_t> records) {
  const std::size_t recent = std::min(count, kRecentMatches);
  std::vector<std::size_t> listed;
  listed.reserve(recent + records.size());
  for (std::size_t i = 0; i < recent; ++i) listed.push_back(count - 1 - i);
  for (const std::size_t record : records) {
    if (record < count - recent) listed.push_back(record);
  }
  return listed;
}

std::string listed_matches_title(std::size_t recent, std::size_t older) {
  std::string title = "The last " + std::to_string(recent) + (recent == 1 ? " match" : " matches");
  if (older > 0) {
    title += " and " + std::to_string(older) + (older == 1 ? " older one" : " older ones") +
             " that hold a record";
  }
  return title;
}

BoardCell last_played_cell(std::optional<std::int64_t> last_start) {
  if (!last_start) return BoardCell(Html("\u2013"), std::nullopt);
  return BoardCell(time_html(*last_start, false), static_cast<double>(*last_start));
}

Html board_head(std::string_view title, std::span<const std::string_view> headings) {
  Html out = "<h3>" + escape_html(title) +
             "</h3><p class=\"note\">Click a heading to sort by it.</p>"
             "<div class=\"panel scroll\"><table class=\"board\"><thead><tr><th><button "
             "type=\"button\">Player</button></th>";
  for (const std::string_view heading : headings) {
    out += "<th class=\"num\"><button type=\"button\">" + escape_html(heading) + "</button></th>";
  }
  return out + "</tr></thead><tbody>";
}

Html board_row_head(std::string_view player, const Html& anchor) {
  const Html name = escape_html(player);
  return "<tr data-player=\"" + name + "\"><td data-sort=\"" + name + "\"><a href=\"#" + anchor +
         "\">" + name + "</a></td>";
}

Html board_cell(std::string_view field, const BoardCell& cell) {
  const boost::json::value key = json_number(cell.sort);
  return "<td class=\"num\" data-field=\"" + escape_html(field) + "\" data-sort=\"" +
         escape_html(key.is_null() ? std::string() : shortest_number(cell.sort)) + "\">" +
         cell.html + "</td>";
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

}  // namespace velmora::tool
