/*
 * Writes the Warzone part of the report for one time range as HTML. warzone_section opens the part
 * and ends early with a note when nobody played; otherwise it compares the players, if at least
 * two played, and then calls player_part for each. The pieces are appended one after another to
 * the page's output, so the order of calls is the order on the page, and every early return has to
 * close the section it leaves. The numbers come ready from WarzoneFigures and are only formatted
 * and arranged here.
 */
#include "tool/report/warzone_page.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "tool/report/insight_page.hpp"
#include "tool/report/number_text.hpp"

namespace velmora::tool {
namespace {

// The part of the ids of the players' Warzone sections (section_anchor).
constexpr std::string_view kPlayerPart = "warzone-player";

// Draws the placement bands as bars and repeats them as a table. The shares are taken over the
// matches with a known place: 3 of 12 placed matches are 25 %, even if the player has 20 matches
// in all.
void placement_figure(PageWriter& page, const WarzoneFigures& player) {
  const WarzoneTally& total = player.total;
  // Filled in one pass over kPlacementBands, so the same position means the same band in the
  // labels, the bars and the table.
  boost::json::array labels, counts;
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < kPlacementBands.size(); ++i) {
    const std::size_t count = total.bands[i];
    labels.push_back(boost::json::string(kPlacementBands[i].label));
    counts.push_back(count);
    const std::optional<double> share =
        total.placed > 0
            ? std::optional(static_cast<double>(count) / static_cast<double>(total.placed))
            : std::nullopt;
    rows.push_back({kPlacementBands[i].label, whole_count(count), percentage(share)});
  }
  page.figure(
      boost::json::object{{"kind", "bars"},
                          {"labels", std::move(labels)},
                          {"series", boost::json::array{boost::json::object{
                                         {"label", "Matches"}, {"values", std::move(counts)}}}}},
      escape_html("Where the team ended in the " + matches_text(total.placed) +
                  " with a known place; 1st is a win."),
      "Placements of " + player.player, table({"Place", "Matches", "Share"}, rows, 1),
      true);  // wide, as the figures per mode below are: no half row stays empty
}

// Draws kills and damage per match over time. A figure that no match has a value for is left out
// of the drawing, and with neither there is no panel at all.
void kills_and_damage_figure(PageWriter& page, const WarzoneFigures& player) {
  const std::span<const ArchivedMatch> matches(player.matches);
  // Filled by timeline_points. They decide which series are drawn, size the thinning note and
  // appear in the table, so both calls must come before any of these uses.
  std::size_t with_kills = 0, with_damage = 0;
  boost::json::array kills = timeline_points(matches, &ArchivedMatch::kills, 0, &with_kills);
  boost::json::array damage =
      timeline_points(matches, &ArchivedMatch::damage_done, 0, &with_damage);
  boost::json::array drawn;
  if (with_kills > 0) drawn.push_back(series("Kills", std::move(kills), "dots", 0));
  if (with_damage > 0) {
    boost::json::object damage_series = series("Damage done", std::move(damage), "dots", 1);
    // Damage needs an axis of its own: on a shared scale, 4 kills beside 1000 damage would lie
    // flat on the bottom line.
    damage_series["axis"] = "y2";
    drawn.push_back(std::move(damage_series));
  }
  if (drawn.empty()) return;  // no empty panels
  const Tally& numbers = player.total.numbers;
  // One caption serves both series, so its thinning note goes by the larger of the two counts.
  page.figure(
      boost::json::object{{"kind", "timeline"},
                          {"y", "Kills"},
                          {"y2", "Damage done"},
                          {"series", std::move(drawn)}},
      escape_html("Kills (left axis) and damage done (right axis) of each match, by the match's "
                  "start." +
                  thinning_note(std::max(with_kills, with_damage))),
      "Kills and damage per match of " + player.player,
      table({"Figure", "Value"},
            {{"Matches with kills", whole_count(with_kills)},
             {"Kills per match", fixed_number(numbers.kills_per_match(), 1)},
             {"Matches with damage", whole_count(with_damage)},
             {"Damage per match", count_text(numbers.damage_per_match())}},
            1),
      true);
}

// Compares the modes by win rate and top-10 rate. It relies on warzone_figures having sorted them
// by matches played: cutting the list at kMaxBars then keeps the most played ones.
void modes_figure(PageWriter& page, const WarzoneFigures& player) {
  constexpr std::size_t kMaxBars = 12;
  boost::json::array labels, win_rates, top10_rates;
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 0; i < player.modes.size(); ++i) {
    const WarzoneModeFigures& mode = player.modes[i];
    const WarzoneTally& tally = mode.tally;
    // The limit holds for the bars only, as the rows are added outside this test: 15 modes give
    // bars for 12 and a table of 15 rows.
    if (i < kMaxBars) {
      labels.push_back(boost::json::string(counted(mode.name, tally.matches)));
      // A mode without any known place has no rate, yet an entry is still pushed for it; leaving
      // it out would shift the later values under the wrong labels.
      win_rates.push_back(json_number(percent(tally.win_rate()), 0));
      top10_rates.push_back(json_number(percent(tally.top10_rate()), 0));
    }
    rows.push_back({mode.name, whole_count(tally.matches), whole_count(tally.wins),
                    percentage(tally.win_rate()), percentage(tally.top5_rate()),
                    percentage(tally.top10_rate()), fixed_number(tally.numbers.kd(), 2),
                    fixed_number(tally.numbers.kills_per_match(), 1),
                    count_text(tally.numbers.damage_per_match())});
  }
  std::string caption =
      "Win rate and top-10 rate per mode, most played first, with the matches played in brackets";
  // With exactly 12 modes nothing is cut, so the caption mentions a limit only from 13 on.
  if (player.modes.size() > kMaxBars) {
    caption += " (the " + std::to_string(kMaxBars) + " most played; the table lists all)";
  }
  page.figure(
      boost::json::object{
          {"kind", "bars"},
          {"horizontal", true},
          {"labels", std::move(labels)},
          {"series", boost::json::array{boost::json::object{{"label", "Win rate"},
                                                            {"values", std::move(win_rates)},
                                                            {"unit", "%"},
                                                            {"max", 100}},
                                        boost::json::object{{"label", "Top 10"},
                                                            {"values", std::move(top10_rates)},
                                                            {"unit", "%"},
                                                            {"max", 100}}}}},
      escape_html(caption + "."), "Warzone modes of " + player.player,
      table({"Mode", "Matches", "Wins", "Win rate", "Top 5", "Top 10", "K/D", "Kills/match",
             "Damage/match"},
            rows, 1),
      true);  // wide: its table of nine columns needs the width
}

// The last matches, newest first: the place, kills and deaths and damage first.
void recent_matches(Html& out, const WarzoneFigures& player,
                    const std::map<LobbyKey, std::string>& scoreboards, const Html& section,
                    std::span<const std::size_t> records) {
  // Holds positions in player.matches: the recent matches and those that records adds to them. The
  // title below shows listed.size() - recent as the number added, so listed must never be shorter
  // than recent, or the unsigned subtraction would wrap around.
  const std::vector<std::size_t> listed = listed_matches(player.matches.size(), records);
  const std::size_t recent = std::min(player.matches.size(), kRecentMatches);
  std::vector<std::vector<Cell>> rows;
  // Runs parallel to rows, one id for each. An id is made from the match's position in
  // player.matches, not from its row in the table, so it does not change with what else is listed.
  std::vector<Html> ids;
  for (const std::size_t index : listed) {
    const ArchivedMatch& match = player.matches[index];
    // The first cell is built from HTML, so the place text is escaped before it goes in. An empty
    // optional never equals 1, so a match without a place does not get the "win" class.
    rows.push_back({Cell(scoreboard_link(scoreboards, match, escape_html(placement_text(match))),
                         placement_of(match) == 1 ? "win" : ""),
                    count_text(match.kills) + "\u2013" + count_text(match.deaths),
                    count_text(match.damage_done),
                    Cell(escape_html(group_name(match.mode)), "wrap"),
                    Cell(time_html(match.start_seconds), "wrap")});
    ids.push_back(match_row_id(section, index));
  }
  out += "<h4>" + escape_html(listed_matches_title(recent, listed.size() - recent)) +
         "</h4><div class=\"panel scroll wz-recent\">" +
         table({"Place", "K\u2013D", "Damage", "Mode", "Start"}, rows, 0, "", ids) + "</div>";
}

// Writes one player's section. The index is the player's position in the list given to
// warzone_section and becomes part of the section's id, so it must stay the same for a player
// across ranges for the scoreboard ids below to agree.
void player_part(PageWriter& page, const WarzoneFigures& player, const TimeRange& range,
                 std::size_t index, const PlayerLobbies& lobbies, const Periods& periods,
                 std::int64_t newest_start) {
  // A reference to the page's own output, not a copy: text added here and figures written through
  // page have to end up in one sequence.
  Html& out = page.out();
  const Html name = escape_html(player.player);
  const Html section = section_anchor(range, kPlayerPart, index);
  out += "<section id=\"" + section + "\" class=\"wz-player\" data-player=\"" + name + "\"><h3>" +
         name + "</h3>";
  // Must return before front() and back() are called further down, which need at least one match.
  // The section is closed in the same string as the note.
  if (player.matches.empty()) {
    out += "<p class=\"note\" data-field=\"wz-no-matches\">No Warzone matches in the last " +
           escape_html(std::to_string(range.days)) + " days.</p></section>";
    return;
  }
  const WarzoneTally& total = player.total;
  // The cards mix two bases: the win, top-5 and top-10 rates go by the matches with a known place,
  // while K/D and the averages come from numbers, to which every match is added. With 8 matches, 2
  // of them placed and 1 won, the cards show 8 matches and a win rate of 50 %.
  out += "<div class=\"cards\">";
  out += card("Matches", "wz-matches", whole_count(total.matches));
  out += card("Wins", "wz-wins", whole_count(total.wins));
  out += card("Win rate", "wz-win-rate", percentage(total.win_rate()));
  out += card("Top 5", "wz-top5", percentage(total.top5_rate()));
  out += card("Top 10", "wz-top10", percentage(total.top10_rate()));
  out += card("K/D", "wz-kd", fixed_number(total.numbers.kd(), 2));
  out += card("Kills per match", "wz-kills", fixed_number(total.numbers.kills_per_match(), 1));
  out += card("Damage per match", "wz-damage", count_text(total.numbers.damage_per_match()));
  // These are the earliest and the latest start only because warzone_figures sorts the matches
  // oldest first.
  out += "</div><p class=\"note\">From " + time_html(player.matches.front().start_seconds) +
         " to " + time_html(player.matches.back().start_seconds) + ".</p>";
  out += "<div class=\"charts\">";
  kills_and_damage_figure(page, player);
  placement_figure(page, player);
  modes_figure(page, player);
  out += "</div>";
  // Kept because it is needed twice: for the insights themselves, and further down for the record
  // matches that the list of recent matches has to include.
  const Insights insights = insights_of(player.matches, PlayKind::kWarzone, newest_start);
  insights_part(page, {player.player, player.matches, PlayKind::kWarzone, insights, periods,
                       section, newest_start});
  out += lobby_parts(lobbies, player.matches, newest_start, true);
  // The ids are made from kTimeRanges[0] whatever the range at hand, so the links to scoreboards
  // from each range's section of this player share their targets.
  const std::map<LobbyKey, std::string> ids =
      scoreboard_ids(lobbies, section_anchor(kTimeRanges[0], kPlayerPart, index));
  const std::vector<std::size_t> records = record_matches(insights.records);
  recent_matches(out, player, ids, section, records);
  // Since the ids do not vary with the range, the scoreboards are written for the range of 0 days
  // alone; writing them for each range would repeat the same ids.
  if (range.days == 0) out += scoreboards(lobbies, ids, true);
  out += "</section>";
}

// A pair's Warzone figures together and apart.
std::vector<Cell> together_cells(const WarzoneTally& together, const WarzoneTally& apart) {
  // The cells carry no names, so their order has to follow the eight column titles that
  // warzone_section hands to together_table. A column added or moved here must be changed there as
  // well.
  return {whole_count(together.matches),          whole_count(together.wins),
          percentage(together.win_rate()),        percentage(apart.win_rate()),
          percentage(together.top10_rate()),      percentage(apart.top10_rate()),
          fixed_number(together.numbers.kd(), 2), fixed_number(apart.numbers.kd(), 2)};
}

// The Warzone leaderboard's columns after the player.
constexpr BoardColumn<WarzoneFigures> kBoardColumns[] = {
    {"Matches", "wz-lb-matches",
     [](const WarzoneFigures& p) {
       // Each column gives the text to show and, beside it, the plain number the text was made
       // from.
       return BoardCell(whole_count(p.total.matches), static_cast<double>(p.total.matches));
     }},
    {"Wins", "wz-lb-wins",
     [](const WarzoneFigures& p) {
       return BoardCell(whole_count(p.total.wins), static_cast<double>(p.total.wins));
     }},
    {"Win rate", "wz-lb-win-rate",
     [](const WarzoneFigures& p) {
       // The optional is passed on as it is, so a player without a known place has no value here,
       // instead of a 0 that would equal that of a player who never won.
       return BoardCell(percentage(p.total.win_rate()), p.total.win_rate());
     }},
    {"Top 5", "wz-lb-top5",
     [](const WarzoneFigures& p) {
       return BoardCell(percentage(p.total.top5_rate()), p.total.top5_rate());
     }},
    {"Top 10", "wz-lb-top10",
     [](const WarzoneFigures& p) {
       return BoardCell(percentage(p.total.top10_rate()), p.total.top10_rate());
     }},
    {"K/D", "wz-lb-kd",
     [](const WarzoneFigures& p) {
       return BoardCell(fixed_number(p.total.numbers.kd(), 2), p.total.numbers.kd());
     }},
    {"Kills/match", "wz-lb-kills",
     [](const WarzoneFigures& p) {
       // The text is rounded to one decimal but the value is not: 1.96 and 2.04 both read 2.0 and
       // still differ as numbers.
       return BoardCell(fixed_number(p.total.numbers.kills_per_match(), 1),
                        p.total.numbers.kills_per_match());
     }},
    {"Damage/match", "wz-lb-damage",
     [](const WarzoneFigures& p) {
       return BoardCell(count_text(p.total.numbers.damage_per_match()),
                        p.total.numbers.damage_per_match());
     }},
    {"Last played", "wz-lb-last",
     [](const WarzoneFigures& p) { return last_played_cell(p.total.numbers.last_start); }},
};

}  // namespace

// lobbies and periods are read at each player's index without a check, so both must have an entry
// for every player, in the order of players.
void warzone_section(PageWriter& page, std::span<const WarzoneFigures> players,
                     const TimeRange& range, std::span<const PlayerLobbies> lobbies,
                     std::span<const Periods> periods, std::int64_t newest_start) {
  Html& out = page.out();
  // The range's key begins the id, so that the Warzone parts of different ranges can be told
  // apart.
  out += "<section class=\"warzone\" id=\"" + escape_html(std::string(range.key) + "-warzone") +
         "\" data-part=\"warzone\"><h2 class=\"part\">Warzone</h2><p class=\"note\">Warzone "
         "matches only: a win is a 1st place, and the rates count the matches whose place is "
         "known.</p>";
  // A leaderboard of two players at least who played in the range; with no
  // one, a line says so in place of a line per player.
  const std::size_t playing = static_cast<std::size_t>(
      std::count_if(players.begin(), players.end(),
                    [](const WarzoneFigures& player) { return !player.matches.empty(); }));
  // Goes by the players with matches, not by the size of the list: three players who all paused in
  // this range still count as none.
  if (playing == 0) {
    out += "<p class=\"note\" data-field=\"wz-none\">No Warzone matches in the last " +
           escape_html(std::to_string(range.days)) + " days.</p></section>";
    return;
  }
  // A single active player has nobody to be compared with. Both tables are given the full list,
  // idle players included, so positions in it remain those that the section ids are made from.
  if (playing > 1) {
    out += leaderboard<WarzoneFigures>("Warzone leaderboard", players, kBoardColumns, range,
                                       kPlayerPart);
    out += together_table<WarzoneFigures, WarzoneTally>(
        players, warzone_played_together(players),
        {"Together", "Wins together", "Win rate together", "Win rate apart", "Top 10 together",
         "Top 10 apart", "K/D together", "K/D apart"},
        together_cells, "wz-together-none",
        "Matches are together when both players have the same Warzone match id in the same title; "
        "the rates "
        "count the matches whose place is known.");
  }
  // Idle players are not skipped: player_part gives them a section with a note. The index picks
  // the matching lobbies and periods and numbers the section.
  for (std::size_t i = 0; i < players.size(); ++i) {
    player_part(page, players[i], range, i, lobbies[i], periods[i], newest_start);
  }
  out += "</section>";
}

}  // namespace velmora::tool
