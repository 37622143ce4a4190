/*
 * Writes the Lifetime section of the report page: cards, charts and tables from the statistics
 * snapshots of each player. lifetime_section decides which players belong to the multiplayer and
 * Warzone parts, then each player's snapshots are grouped by title and mode type and every group
 * is written in turn. A group's cards, weapons and modes come from its latest snapshot, while the
 * trend chart runs over all of them. HTML is appended piece by piece to the page's one output, so
 * each function closes the elements it opens, on its early returns too.
 */
#include "tool/report/lifetime_page.hpp"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tool/cli/title_choice.hpp"
#include "tool/report/lifetime_figures.hpp"
#include "tool/report/number_text.hpp"

namespace velmora::tool {
namespace {

// The one test that separates the two parts; grouping, headings and the choice of players all go
// through it.
bool is_warzone_mode_type(std::string_view mode_type) {
  return mode_type == "wz" || mode_type == "wz2";
}

// The snapshots of one title and mode type, oldest first.
struct TitleSnapshots {
  // The group points into the player's list of snapshots and copies none, so that list must stay
  // alive and unchanged while the group is in use.
  std::string_view title;
  std::string_view mode_type;
  std::vector<const LifetimeSnapshot*> snapshots;
};

// Where a title stands among the --title words; titles the tool does not know come last.
std::size_t title_rank(std::string_view word) {
  for (std::size_t i = 0; i < kTitleNames.size(); ++i) {
    if (kTitleNames[i].word == word) return i;
  }
  // One past the last index stands for an unknown title: it sorts behind the known ones, and
  // callers must compare with the size before indexing.
  return kTitleNames.size();
}

// The snapshots of `all` of the Warzone part (`warzone`) or of the
// multiplayer one, title by title in the order of the --title words.
std::vector<TitleSnapshots> snapshots_by_title(const std::vector<LifetimeSnapshot>& all,
                                               bool warzone) {
  std::vector<TitleSnapshots> titles;
  for (const LifetimeSnapshot& snapshot : all) {
    // Keeps the snapshots of the wanted part only, so a player with both kinds has each snapshot
    // in exactly one part.
    if (is_warzone_snapshot(snapshot) != warzone) continue;
    const auto same = [&](const TitleSnapshots& kind) {
      return kind.title == snapshot.title && kind.mode_type == snapshot.mode_type;
    };
    auto kind = std::find_if(titles.begin(), titles.end(), same);
    // Inserting can move the vector's storage, so the iterator is taken anew from insert.
    // Snapshots join their group in the order they come, which is how oldest first carries over
    // from the input.
    if (kind == titles.end())
      kind = titles.insert(titles.end(), {snapshot.title, snapshot.mode_type, {}});
    kind->snapshots.push_back(&snapshot);
  }
  // Unknown titles share one rank, so the title and mode type decide among them. No two groups
  // have the same pair, which makes the order the same on every run.
  std::sort(titles.begin(), titles.end(), [](const TitleSnapshots& a, const TitleSnapshots& b) {
    return std::tuple(title_rank(a.title), a.title, a.mode_type) <
           std::tuple(title_rank(b.title), b.title, b.mode_type);
  });
  return titles;
}

// The name of the statistics of a title and mode type: "Modern Warfare
// multiplayer", "Warzone"; the API's words for what the tool does not know.
std::string title_heading(std::string_view title, std::string_view mode_type) {
  // Warzone goes by its mode type ("wz2" is Warzone 2), multiplayer by its title.
  const bool warzone = is_warzone_mode_type(mode_type);
  const std::string_view word = warzone ? mode_type : title;
  const std::size_t rank = title_rank(word);
  // A known multiplayer title has its own wording for "mp"; any other mode type is put after the
  // title's display name. An unknown word falls through to the title and mode type as received.
  if (rank < kTitleNames.size()) {
    if (warzone) return std::string(kTitleNames[rank].display);
    if (mode_type == "mp") return std::string(kTitleNames[rank].matches);
    return std::string(kTitleNames[rank].display) + " " + std::string(mode_type);
  }
  return std::string(title) + " " + std::string(mode_type);
}

// Builds the small object that lifetime_figures also accepts as a document's "data". The result
// holds its own strings and numbers, so it outlives that temporary object.
std::optional<LifetimeFigures> figures_of(const LifetimeSnapshot& snapshot) {
  return lifetime_figures(
      boost::json::object{{"username", snapshot.username}, {"lifetime", snapshot.lifetime}});
}

void top_weapons_figure(PageWriter& page, const std::vector<WeaponFigures>& weapons) {
  // Every weapon adds one element to each array, with or without an accuracy, because the chart
  // matches labels and values by position.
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
           boost::json::array{boost::json::object{{"label", "Kills"}, {"values", std::move(kills)}},
                              boost::json::object{{"label", "Accuracy"},
                                                  {"values", std::move(accuracy)},
                                                  {"unit", "%"},
                                                  {"decimals", 1}}}}},
      escape_html("The " + std::to_string(weapons.size()) +
                  " weapons with the most lifetime kills, and their accuracy."),
      "Top weapons", table({"Weapon", "Kills", "Accuracy"}, rows, 1));
}

void time_per_mode_figure(PageWriter& page, const std::vector<ModeTime>& modes) {
  boost::json::array labels, hours;
  std::vector<std::vector<Cell>> rows;
  for (const ModeTime& mode : modes) {
    labels.push_back(boost::json::string(mode.name));
    // The bars need one common unit, so 43200 seconds are drawn as 12 hours; the table keeps the
    // seconds and lets duration_text word them.
    hours.push_back(json_number(mode.seconds / 3600, 1));
    rows.push_back({mode.name, duration_text(mode.seconds)});
  }
  page.figure(
      boost::json::object{
          {"kind", "bars"},
          {"horizontal", true},
          {"labels", std::move(labels)},
          {"series", boost::json::array{boost::json::object{{"label", "Hours played"},
                                                            {"values", std::move(hours)},
                                                            {"unit", " h"},
                                                            {"decimals", 1}}}}},
      Html("Lifetime time played per mode, in hours."), "Time played per mode",
      table({"Mode", "Time played"}, rows, 1));
}

// Lifetime K/D and score per minute at each snapshot of one title.
void lifetime_trend_figure(PageWriter& page, const std::string& player,
                           const TitleSnapshots& kind) {
  boost::json::array kds, spms;
  std::vector<std::vector<Cell>> rows;
  for (const LifetimeSnapshot* snapshot_of_title : kind.snapshots) {
    const LifetimeSnapshot& snapshot = *snapshot_of_title;
    // Skips a snapshot whose time is not accepted, before that time is multiplied or used as a
    // point on the time axis.
    if (!is_match_time(snapshot.taken_at)) continue;
    const std::optional<LifetimeFigures> figures = figures_of(snapshot);
    if (!figures) continue;
    // The chart takes its times in milliseconds, while snapshots hold seconds.
    const std::int64_t ms = snapshot.taken_at * 1000;
    // A missing K/D leaves out this point alone. The score per minute is tested separately and the
    // row is added either way, so the two lines may have different numbers of points.
    if (const boost::json::value kd = json_number(figures->kd, 3); !kd.is_null()) {
      kds.push_back(boost::json::array{ms, kd});
    }
    if (const boost::json::value spm = json_number(figures->score_per_minute, 1); !spm.is_null()) {
      spms.push_back(boost::json::array{ms, spm});
    }
    rows.push_back({time_html(snapshot.taken_at), fixed_number(figures->kd, 3),
                    fixed_number(figures->score_per_minute, 1)});
  }
  // One fetch shows no trend. Rows are counted, not snapshots, so those skipped above do not help
  // to reach two; nothing has been written to the page yet.
  if (rows.size() < 2) return;
  boost::json::object spm_series = series("Score per minute", std::move(spms), "line", 2);
  // Puts the score on the second scale. On the K/D's scale, values such as 1.2 beside 339 would
  // flatten the K/D line.
  spm_series["axis"] = "y2";
  page.figure(
      boost::json::object{{"kind", "timeline"},
                          {"y", "Lifetime K/D"},
                          {"y2", "Lifetime score per minute"},
                          {"series", boost::json::array{series("K/D", std::move(kds), "line", 0),
                                                        std::move(spm_series)}}},
      Html("The lifetime K/D and score per minute each time the statistics were fetched."),
      "Lifetime trend of " + player + ", " + title_heading(kind.title, kind.mode_type),
      table({"Fetched", "K/D", "Score per minute"}, rows, 1), true);
}

// One title's cards, from its latest snapshot, and charts; the cards of the
// Warzone part count matches and wins, and their fields begin with "wz-".
void title_part(PageWriter& page, const std::string& player, const TitleSnapshots& kind,
                bool warzone) {
  Html& out = page.out();
  // Needs at least one snapshot; snapshots_by_title makes a group only together with its first
  // one. The last is the latest because the order is oldest first.
  const LifetimeSnapshot& latest = *kind.snapshots.back();
  const std::optional<LifetimeFigures> lifetime = figures_of(latest);
  out += "<div class=\"lifetime-title\"><h4 data-field=\"lifetime-title\">" +
         escape_html(title_heading(kind.title, kind.mode_type)) + "</h4>";
  // There is no falling back to an older snapshot: the note replaces cards and charts, and the
  // title's div is closed before returning.
  if (!lifetime) {
    out += "<p class=\"note\">The latest statistics, fetched " + time_html(latest.taken_at) +
           ", hold no lifetime figures.</p></div>";
    return;
  }
  // Both parts can stand on one page for the same player, so the prefix keeps their fields apart:
  // "lifetime-kd" and "wz-lifetime-kd".
  const std::string prefix = warzone ? "wz-lifetime-" : "lifetime-";
  const auto field = [&prefix](std::string_view name) { return prefix + std::string(name); };
  out +=
      "<p class=\"note\">As fetched " + time_html(latest.taken_at) + ".</p><div class=\"cards\">";
  if (warzone) {
    out += card("Matches", field("matches"), count_text(lifetime->games_played));
    out += card("Wins", field("wins"), count_text(lifetime->wins));
  }
  out += card("K/D", field("kd"), fixed_number(lifetime->kd, 2));
  out += card("Win rate", field("win-rate"), percentage(lifetime->win_rate));
  out += card("Kills", field("kills"), count_text(lifetime->kills));
  out += card("Deaths", field("deaths"), count_text(lifetime->deaths));
  out += card("Time played", field("time"),
              lifetime->time_played ? duration_text(*lifetime->time_played) : "\u2013");
  out += card("Score per minute", field("spm"), fixed_number(lifetime->score_per_minute, 1));
  out += "</div><div class=\"charts\">";
  // The figures must be written between the opening of the charts' div and its closing below. Each
  // is left out when it has too little to show.
  lifetime_trend_figure(page, player, kind);
  if (!lifetime->top_weapons.empty()) top_weapons_figure(page, lifetime->top_weapons);
  if (!lifetime->time_per_mode.empty()) time_per_mode_figure(page, lifetime->time_per_mode);
  out += "</div></div>";
}

void player_part(PageWriter& page, const PlayerReport& player, bool warzone) {
  Html& out = page.out();
  // Escaped once and used both in the attribute and in the heading; the functions below receive
  // the name as it is.
  const Html name = escape_html(player.figures.player);
  out += "<div class=\"lifetime\" data-player=\"" + name + "\"><h3>" + name + "</h3>";
  const std::vector<TitleSnapshots> titles = snapshots_by_title(player.snapshots, warzone);
  // Happens for a player who has matches in this part but no snapshot of it. The note closes the
  // player's div, so the function returns at once.
  if (titles.empty()) {
    out += warzone ? Html(
                         "<p class=\"note\" data-field=\"wz-lifetime-note\">No Warzone lifetime "
                         "statistics of this player yet: <code>velmora-stats --title wz -p "
                         "NAME</code> fetches them, and the next report shows them.</p></div>")
                   : Html(
                         "<p class=\"note\" data-field=\"lifetime-note\">No lifetime statistics "
                         "of this player yet: <code>velmora-stats -p NAME</code> fetches them, "
                         "and the next report shows them.</p></div>");
    return;
  }
  for (const TitleSnapshots& kind : titles) title_part(page, player.figures.player, kind, warzone);
  out += "</div>";
}

// True with a single snapshot of the part; false for a player without snapshots.
bool has_snapshot_of(const PlayerReport& player, bool warzone) {
  return std::any_of(player.snapshots.begin(), player.snapshots.end(),
                     [&](const LifetimeSnapshot& s) { return is_warzone_snapshot(s) == warzone; });
}

}  // namespace

// Goes by the mode type alone, whatever the title says.
bool is_warzone_snapshot(const LifetimeSnapshot& snapshot) {
  return is_warzone_mode_type(snapshot.mode_type);
}

void lifetime_section(PageWriter& page, std::span<const PlayerReport> players) {
  // Matches alone are enough to be listed, so that a player without statistics gets the note on
  // how to fetch them.
  const auto in_multiplayer = [](const PlayerReport& player) {
    return !player.figures.matches.empty() || has_snapshot_of(player, false);
  };
  const auto in_warzone = [](const PlayerReport& player) {
    return !player.warzone.matches.empty() || has_snapshot_of(player, true);
  };
  // Both answers are needed before the first part is written, since each part's heading depends on
  // whether the other one exists.
  const bool multiplayer = std::any_of(players.begin(), players.end(), in_multiplayer);
  const bool warzone = std::any_of(players.begin(), players.end(), in_warzone);
  Html& out = page.out();
  out +=
      "<section id=\"lifetime\"><h2>Lifetime</h2><p class=\"note\">From the game's own "
      "statistics of each player, title by title, whatever the time range.</p>";
  // A part's heading only beside the other part.
  if (multiplayer) {
    out += "<div class=\"lifetime-part\" data-part=\"multiplayer\">";
    if (warzone) out += "<h2 class=\"part\" id=\"lifetime-multiplayer\">Multiplayer</h2>";
    for (const PlayerReport& player : players) {
      // The part exists as soon as one player belongs to it, so each player is tested again here.
      if (in_multiplayer(player)) player_part(page, player, false);
    }
    out += "</div>";
  }
  // With no player in either part, the section still stands, holding just its heading and note.
  if (warzone) {
    out +=
        "<div class=\"lifetime-part\" data-part=\"warzone\">" +
        (multiplayer ? Html("<h2 class=\"part\" id=\"lifetime-warzone\">Warzone</h2>") : Html()) +
        "<p class=\"note\">From the game's Warzone statistics: a win is a 1st place.</p>";
    for (const PlayerReport& player : players) {
      if (in_warzone(player)) player_part(page, player, true);
    }
    out += "</div>";
  }
  out += "</section>";
}

}  // namespace velmora::tool
