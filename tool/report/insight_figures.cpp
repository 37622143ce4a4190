/*
 * Turns one player's matches, oldest first, into records, runs, grouped tallies and period
 * comparisons. insights_of makes a single pass in which each match first updates what needs no
 * date, then the hour, weekday and day run if its start has a local moment. periods_of reads the
 * same list separately and looks only at its recent end. Unknown values travel as empty optionals,
 * which the helpers skip, so a gap in the data neither sets a record nor breaks a run. The order
 * of the matches matters throughout: ties, sessions, runs of days and the binary search all rely
 * on it.
 */
#include "tool/report/insight_figures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "tool/report/local_calendar.hpp"
#include "tool/report/warzone_figures.hpp"

namespace velmora::tool {
namespace {

// insights_of picks a weekday group by LocalMoment's weekday number, so this order must agree with
// that numbering.
constexpr std::array<std::string_view, 7> kWeekdays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// "1st", "2nd", ... "9th", then "10th+" for the last group.
std::string session_position_label(std::size_t index) {
  // Enough up to 20 positions; a 21st would need "st" again. Index 1 gives "2nd", and index 9
  // gives "10th+".
  static constexpr std::array<std::string_view, 3> kSuffixes = {"st", "nd", "rd"};
  const std::size_t number = index + 1;
  std::string label = std::to_string(number) + std::string(number <= 3 ? kSuffixes[index] : "th");
  if (number == kSessionPositions) label += "+";
  return label;
}

std::vector<FormGroup> groups_named(std::size_t count, std::string (*label)(std::size_t)) {
  std::vector<FormGroup> groups(count);
  for (std::size_t i = 0; i < count; ++i) groups[i].label = label(i);
  return groups;
}

std::string hour_label(std::size_t hour) {
  return (hour < 10 ? "0" : "") + std::to_string(hour) + ":00";
}
std::string weekday_label(std::size_t day) { return std::string(kWeekdays[day]); }

// A number a record may hold: finite and not below zero.
std::optional<double> record_number(std::optional<double> value) {
  // A NaN let through could become the first record and would then never be beaten, since
  // comparisons with it are false.
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return value;
}

// Keeps `value` of match `index` when it beats the record (`lower`: the lower the better).
void keep_best(std::optional<Record>& record, std::size_t index, std::optional<double> value,
               bool lower = false) {
  if (!value) return;
  // The comparison is strict, so with matches visited oldest first a later equal value does not
  // replace the record.
  if (!record || (lower ? *value < record->value : *value > record->value)) {
    record = Record{index, *value};
  }
}

void add_records(Records& records, std::size_t index, const ArchivedMatch& match, PlayKind kind) {
  const std::optional<double> kills = record_number(match.kills);
  const std::optional<double> deaths = record_number(match.deaths);
  keep_best(records.kills, index, kills);
  // A match with 36 kills and 4 deaths sets no K/D record, though its kills still compete above.
  if (kills && deaths && *deaths >= kKdRecordDeaths) {
    keep_best(records.kd, index, kd_of(*kills, *deaths));
  }
  keep_best(records.score, index, record_number(match.score));
  keep_best(records.damage, index, record_number(match.damage_done));
  if (kind != PlayKind::kWarzone) return;
  const std::optional<std::int64_t> place = placement_of(match);
  // Places are whole numbers well within what a double holds exactly.
  if (place) keep_best(records.placement, index, static_cast<double>(*place), true);
  // An empty place does not equal 1, so a match of unknown place is left out here too.
  if (place == 1) keep_best(records.kills_in_win, index, kills);
}

// A run that goes on while `extends` and ends on a miss; nothing leaves it as it is.
void step(Streak& streak, std::optional<bool> extends) {
  // For yes, yes, unknown, yes, no the current run goes 1, 2, 2, 3, 0 and the longest ends at 3.
  if (!extends) return;
  streak.current = *extends ? streak.current + 1 : 0;
  streak.longest = std::max(streak.longest, streak.current);
}

}  // namespace

std::optional<bool> match_won(const ArchivedMatch& match, PlayKind kind) {
  if (kind == PlayKind::kWarzone) {
    const std::optional<std::int64_t> place = placement_of(match);
    if (!place) return std::nullopt;
    return *place == 1;
  }
  if (match.result.empty()) return std::nullopt;
  // Any other non-empty text is a known result that is not a win: it ends a run of wins and lowers
  // the win rate.
  return match.result == "win";
}

void FormTally::add(const ArchivedMatch& match, PlayKind kind) {
  numbers.add(match);
  // Only known results enter the divisor of win_rate: 3 wins among 4 known results give 0.75, even
  // if 10 matches were added.
  if (const std::optional<bool> won = match_won(match, kind)) {
    ++with_result;
    wins += *won;
  }
}

std::optional<double> FormTally::win_rate() const {
  if (with_result == 0) return std::nullopt;
  return static_cast<double>(wins) / static_cast<double>(with_result);
}

Insights insights_of(std::span<const ArchivedMatch> matches, PlayKind kind,
                     std::int64_t reference) {
  Insights insights;
  // The groups are created at full size first because the loop indexes them directly; those
  // without matches stay, with empty tallies.
  insights.by_hour = groups_named(24, hour_label);
  insights.by_weekday = groups_named(kWeekdays.size(), weekday_label);
  insights.by_session_match = groups_named(kSessionPositions, session_position_label);
  std::optional<std::int64_t> session_end, last_day;
  std::size_t in_session = 0;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const ArchivedMatch& match = matches[i];
    add_records(insights.records, i, match, kind);
    if (kind == PlayKind::kMultiplayer) step(insights.streaks.wins, match_won(match, kind));
    // Kills and deaths no match has (NaN, infinite, negative) tell nothing of the run.
    const std::optional<double> kills = record_number(match.kills);
    const std::optional<double> deaths = record_number(match.deaths);
    step(insights.streaks.kd_one_or_more,
         kills && deaths ? std::optional(kd_of(*kills, *deaths) >= 1) : std::nullopt);

    const bool new_session = !session_end || starts_session(*session_end, match);
    in_session = new_session ? 0 : in_session + 1;
    // Within a session the end only moves forward, so a match that ends before an earlier one does
    // not pull it back.
    session_end =
        new_session ? session_end_of(match) : std::max(*session_end, session_end_of(match));
    // in_session counts from 0, so the 13th match has 12 and lands in the last group, index 9.
    insights.by_session_match[std::min(in_session, kSessionPositions - 1)].tally.add(match, kind);

    // Comes after the records, runs and session steps, so that a match without a local moment
    // still counts in those.
    const std::optional<LocalMoment> local = local_moment(match.start_seconds);
    if (!local) continue;
    insights.by_hour[static_cast<std::size_t>(local->hour)].tally.add(match, kind);
    insights.by_weekday[static_cast<std::size_t>(local->weekday)].tally.add(match, kind);
    // Only the first match of a day moves the run. Days 100, 100, 101, 103 give a current run of
    // 1, 1, 2, 1 and a longest of 2.
    if (last_day != local->day) {
      // A day not right after the last one played starts a new run.
      if (last_day && local->day != *last_day + 1) insights.streaks.days.current = 0;
      step(insights.streaks.days, true);
      last_day = local->day;
    }
  }
  const std::optional<LocalMoment> now = local_moment(reference);
  // With the reference on day 200, a last day of 199 keeps the run going and 198 clears it. The
  // longest run is untouched.
  if (!now || !last_day || *last_day < now->day - 1) insights.streaks.days.current = 0;
  return insights;
}

Periods periods_of(std::span<const ArchivedMatch> matches, PlayKind kind, std::int64_t reference) {
  Periods periods;
  const std::optional<LocalMoment> now = local_moment(reference);
  if (!now) return periods;
  // The month before begins at most 62 days before the reference (two months
  // of 31 days), a day more for a change of the zone's offset; the matches,
  // oldest first, before that are passed over at once.
  const std::int64_t earliest = reference - 63 * 86400;
  // The binary search needs the matches sorted by start_seconds; out of order, it could skip
  // recent ones.
  const auto first = std::lower_bound(
      matches.begin(), matches.end(), earliest,
      [](const ArchivedMatch& match, std::int64_t start) { return match.start_seconds < start; });
  for (auto it = first; it != matches.end(); ++it) {
    const std::optional<LocalMoment> local = local_moment(it->start_seconds);
    if (!local) continue;
    // Four separate checks, not a chain: a match can lie in this week and in the previous month at
    // once.
    if (local->week() == now->week()) periods.weeks.current.add(*it, kind);
    if (local->week() == now->week() - 7) periods.weeks.previous.add(*it, kind);
    if (local->month == now->month) periods.months.current.add(*it, kind);
    // Needs month to be a running count across years, so that January minus one is the December
    // before.
    if (local->month == now->month - 1) periods.months.previous.add(*it, kind);
  }
  return periods;
}

std::optional<ClearestDifference> clearest_difference(std::span<const FormGroup> groups) {
  std::optional<std::size_t> best, worst;
  std::size_t enough = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Tally& numbers = groups[i].tally.numbers;
    const std::optional<double> kd = numbers.kd();
    // Counts matches with a K/D, not all matches, so a large group with few usable numbers is
    // passed over.
    if (numbers.with_kd < kEnoughMatches || !kd || !std::isfinite(*kd)) continue;
    ++enough;
    // Strict comparisons keep the first group on a tie. If all the groups that qualify have equal
    // K/Ds, best and worst name the same group.
    if (!best || *kd > *groups[*best].tally.numbers.kd()) best = i;
    if (!worst || *kd < *groups[*worst].tally.numbers.kd()) worst = i;
  }
  // From here on both indices are set, as the first group that qualified filled them.
  if (enough < 2) return std::nullopt;
  return ClearestDifference{*best, *worst};
}

}  // namespace velmora::tool
