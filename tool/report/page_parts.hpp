// File: the building blocks of the report page: escaped tables and cards,
// times, chart figures and the numbers of the charts' data.
//
// Shared by the parts of the page (page.cpp for the multiplayer views,
// warzone_page.cpp for the Warzone section, lifetime_page.cpp for the
// lifetime part), so that
// every part escapes its texts and writes its numbers the same way.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/report/html.hpp"
#include "tool/report/match_figures.hpp"
#include "tool/report/page.hpp"
#include "tool/report/shared_matches.hpp"

namespace velmora::tool {

/** `value` rounded to `decimals` decimals. */
double rounded(double value, int decimals);

/**
 * A number of the page's data: null when there is none or it is not finite
 * (JSON has no NaN or infinities, and the page's JSON.parse refuses them); the
 * second rounds first and checks after.
 */
boost::json::value json_number(std::optional<double> value);
boost::json::value json_number(std::optional<double> value, int decimals);

/** A count of things, such as matches: "12,345". */
std::string whole_count(std::size_t count);
/** "1 match", "12 matches". */
std::string matches_text(std::size_t count);
/** A bar's label with the number of matches beside it: "Crash (12)". */
std::string counted(const std::string& name, std::size_t matches);
/** A fraction as a percentage (0.25 -> 25); nothing stays nothing. */
std::optional<double> percent(std::optional<double> fraction);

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

/**
 * A table of a header and rows of cells; the columns from `first_numeric` on
 * are aligned right. A table of players (a player's name in each row's first
 * cell) is of class "players": its names stay in sight when it scrolls sideways.
 * Row i gets the id `row_ids[i]` when there is one.
 */
Html table(const std::vector<std::string>& header, const std::vector<std::vector<Cell>>& rows,
           std::size_t first_numeric, std::string_view css_class = "",
           std::span<const Html> row_ids = {});

/** One of the big numbers at the top of a section, its value marked with data-field. */
Html card(std::string_view label, std::string_view field, std::string_view value);

/**
 * A moment as the page shows it: UTC here, the viewer's zone once the page's
 * script has run. `minute` shows the time of day too; "?" for no match time.
 */
Html time_html(std::int64_t seconds, bool minute = true);

/**
 * The id of player `index`'s section in the view of `range`:
 * "<range>-<part>-<index>", where `part` names the part of the page
 * ("player", "warzone-player"); leaderboards link to it.
 */
Html section_anchor(const TimeRange& range, std::string_view part, std::size_t index);

/**
 * The id of the row of match `match` (its index in the view's matches of the
 * player, oldest first) in the table of matches of the section `section`:
 * "<section>-match-<match>".
 */
Html match_row_id(const Html& section, std::size_t match);

/**
 * The matches a section's table of matches lists, as indices into its `count`
 * matches (oldest first): the last kRecentMatches, newest first, then those
 * of `records` (record_matches, newest first) that are older.
 */
std::vector<std::size_t> listed_matches(std::size_t count, std::span<const std::size_t> records);

/** The heading of that table: "The last 50 matches", "... and 2 older ones that hold a record". */
std::string listed_matches_title(std::size_t recent, std::size_t older);

/** A leaderboard cell: what it shows and the number the page sorts it by. */
struct BoardCell {
  BoardCell(std::string_view text, std::optional<double> sort_key)
      : html(escape_html(text)), sort(sort_key) {}
  BoardCell(Html cell_html, std::optional<double> sort_key)
      : html(std::move(cell_html)), sort(sort_key) {}
  Html html;
  std::optional<double> sort;
};

/** The cell of the last time a player played ("–" for none), sorted by the time. */
BoardCell last_played_cell(std::optional<std::int64_t> last_start);

/**
 * A column of a leaderboard of players' `Figures` (PlayerFigures,
 * WarzoneFigures): its heading, the data-field of its cells, and a player's cell.
 */
template <typename Figures>
struct BoardColumn {
  std::string_view heading;
  std::string_view field;
  BoardCell (*cell)(const Figures& player);
};

/** The heading `title` and the start of a leaderboard's table, through its head. */
Html board_head(std::string_view title, std::span<const std::string_view> headings);
/** The start of a player's row, their name linked to their section's id `anchor`. */
Html board_row_head(std::string_view player, const Html& anchor);
/** A cell of a leaderboard's row, marked with data-field `field`. */
Html board_cell(std::string_view field, const BoardCell& cell);

/**
 * A leaderboard: a table the page sorts by any heading, with a row for each
 * of `players` that has matches (their name linked to their section,
 * section_anchor(range, part, index)) and a cell for each of `columns`.
 */
template <typename Figures>
Html leaderboard(std::string_view title, std::span<const Figures> players,
                 std::span<const BoardColumn<Figures>> columns, const TimeRange& range,
                 std::string_view part) {
  std::vector<std::string_view> headings;
  for (const BoardColumn<Figures>& column : columns) headings.push_back(column.heading);
  Html out = board_head(title, headings);
  for (std::size_t i = 0; i < players.size(); ++i) {
    const Figures& player = players[i];
    if (player.matches.empty()) continue;
    out += board_row_head(player.player, section_anchor(range, part, i));
    for (const BoardColumn<Figures>& column : columns) {
      out += board_cell(column.field, column.cell(player));
    }
    out += "</tr>";
  }
  return out + "</tbody></table></div>";
}

/**
 * The "Played together" part of a leaderboard: for each of `pairs` of
 * `players`, a row for each of the two (the player, the other, then
 * `cells(together, apart)` of their tallies, under `headings` after "Player"
 * and "With"), with `note` above the table; a note with data-field
 * `none_field` when no two played a match together. A table of players.
 */
template <typename Figures, typename TallyOf>
Html together_table(std::span<const Figures> players,
                    const std::vector<TogetherAndApart<TallyOf>>& pairs,
                    const std::vector<std::string>& headings,
                    std::vector<Cell> (*cells)(const TallyOf& together, const TallyOf& apart),
                    std::string_view none_field, std::string_view note) {
  Html out = "<h3>Played together</h3>";
  if (pairs.empty()) {
    return out + "<p class=\"note\" data-field=\"" + escape_html(none_field) +
           "\">No match has two of these players in it.</p>";
  }
  std::vector<std::vector<Cell>> rows;
  for (const TogetherAndApart<TallyOf>& pair : pairs) {
    const auto row = [&](std::size_t index, std::size_t other, const TallyOf& together,
                         const TallyOf& apart) {
      std::vector<Cell> cells_of_row = {players[index].player, players[other].player};
      for (Cell& cell : cells(together, apart)) cells_of_row.push_back(std::move(cell));
      rows.push_back(std::move(cells_of_row));
    };
    row(pair.first, pair.second, pair.first_together, pair.first_apart);
    row(pair.second, pair.first, pair.second_together, pair.second_apart);
  }
  std::vector<std::string> header = {"Player", "With"};
  header.insert(header.end(), headings.begin(), headings.end());
  return out + "<p class=\"note\">" + escape_html(note) + "</p><div class=\"panel scroll\">" +
         table(header, rows, 2, "players") + "</div>";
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

/** The caption's note for a series of `total` matches that is thinned; empty when it is not. */
std::string thinning_note(std::size_t total);

/** A series of a timeline chart. */
boost::json::object series(std::string_view label, boost::json::array points,
                           std::string_view style, int color);

/**
 * The [start in epoch ms, value] points of the `items` (anything with a
 * start_seconds) with a value of `field`, times `scale`, rounded to
 * `decimals`; at most kMaxChartPoints of them, evenly spread. An item whose
 * start is no match time (rows of earlier versions) has no place on the time
 * axis, and one whose value is not finite once rounded none on the other.
 * `plotted` gets the number of items with a value.
 */
template <typename Item>
boost::json::array timeline_points(std::span<const Item> items, std::optional<double> Item::*field,
                                   int decimals, std::size_t* plotted, double scale = 1) {
  const auto value_of = [&](const Item& item) {
    const std::optional<double> value = item.*field;
    return json_number(value ? std::optional(*value * scale) : std::nullopt, decimals);
  };
  std::vector<std::size_t> with_value;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (is_match_time(items[i].start_seconds) && !value_of(items[i]).is_null()) {
      with_value.push_back(i);
    }
  }
  const std::vector<std::size_t> kept = thinned_indices(with_value.size(), kMaxChartPoints);
  boost::json::array points;
  points.reserve(kept.size());
  for (const std::size_t k : kept) {
    const Item& item = items[with_value[k]];
    points.push_back(boost::json::array{item.start_seconds * 1000, value_of(item)});
  }
  if (plotted) *plotted = with_value.size();
  return points;
}

}  // namespace velmora::tool
