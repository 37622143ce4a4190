#include "tool/archive/archive_merge.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <string_view>
#include <vector>

#include "tool/archive/archive_schema.hpp"
#include "tool/archive/match_rows.hpp"
#include "velmora/internal/ascii.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

// A name without its "#number", and the number ("" when none).
std::string_view base_name(std::string_view name) { return name.substr(0, name.rfind('#')); }
std::string_view name_number(std::string_view name) {
  const std::size_t hash = name.rfind('#');
  return hash == std::string_view::npos ? std::string_view{} : name.substr(hash + 1);
}

// The sighting with the API's spelling left out when it names another player
// than the one asked for: an answer is no reason to file one player's data
// under another's names.
PlayerSighting own_spellings_only(PlayerSighting sighting) {
  if (sighting.api_username && !sighting.requested.empty() &&
      !may_name_one_player(*sighting.api_username, sighting.requested)) {
    sighting.api_username.reset();
  }
  return sighting;
}

// The matches of one account on a page (no account: `account` empty).
struct AccountMatches {
  std::optional<std::string> account;
  std::vector<const json::value*> matches;
};

// The page's matches by account, in the order each account first appears.
std::vector<AccountMatches> matches_by_account(const json::array& matches) {
  std::vector<AccountMatches> groups;
  for (const json::value& match : matches) {
    const std::optional<std::string> account = match_account(match);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const AccountMatches& g) { return g.account == account; });
    if (group == groups.end()) group = groups.insert(groups.end(), AccountMatches{account, {}});
    group->matches.push_back(&match);
  }
  return groups;
}

// The first name the matches give, if any.
std::optional<std::string> first_username(const std::vector<const json::value*>& matches) {
  for (const json::value* match : matches) {
    if (std::optional<std::string> name = match_username(*match)) return name;
  }
  return std::nullopt;
}

// The spellings of a sighting worth keeping, each once.
std::vector<std::string> spellings(const PlayerSighting& sighting,
                                   const std::optional<std::string>& match_name) {
  std::vector<std::string> names;
  for (const std::optional<std::string>& name :
       {sighting.api_username, std::optional<std::string>(sighting.requested), match_name}) {
    if (name && !name->empty() && std::find(names.begin(), names.end(), *name) == names.end()) {
      names.push_back(*name);
    }
  }
  return names;
}

// The name later requests use: the API's own spelling, unless it lacks the
// "#number" the accepted request had.
std::string accepted_name(const PlayerSighting& sighting) {
  if (sighting.api_username && !sighting.api_username->empty() &&
      !names_player_better(sighting.requested, *sighting.api_username)) {
    return *sighting.api_username;
  }
  return sighting.requested;
}

// The key a new player gets: an Activision ID with its "#number" where one
// is known, the API's spelling before the typed one.
std::string new_key(const std::vector<std::string>& names) {
  std::string key = names.front();
  for (const std::string& name : names) {
    if (names_player_better(name, key)) key = name;
  }
  return key;
}

// The key one of `names` is an alias of, when that player is of `account`
// or of no known account.
std::optional<std::string> player_of_alias(ArchiveRows& rows, const std::vector<std::string>& names,
                                           const std::optional<std::string>& account) {
  for (const std::string& name : names) {
    const std::optional<std::string> key = rows.player_of_alias(name);
    if (!key) continue;
    const std::optional<std::string> known = rows.account_of_player(*key);
    if (!known || !account || *known == *account) return key;
  }
  return std::nullopt;
}

// A key no other player has: `key`, or with the account added.
std::string free_key(ArchiveRows& rows, std::string key,
                     const std::optional<std::string>& account) {
  if (!rows.has_player(key)) return key;
  std::string suffixed = key + " (" + account.value_or("another account") + ")";
  for (int n = 2; rows.has_player(suffixed); ++n) {
    suffixed = key + " (" + std::to_string(n) + ")";
  }
  return suffixed;
}

// The spelling the key should become: the API's own when it differs only
// in letter case, or one that adds the "#number" the key lacks.
// Without a statistics answer, the matches of the player's account spell
// the name as the API does ("Juno" for a key typed "juno#5520391").
std::optional<std::string> better_key(const std::string& key, const PlayerSighting& sighting,
                                      const std::optional<std::string>& match_name) {
  const std::string& best = sighting.api_username && !sighting.api_username->empty()
                                ? *sighting.api_username
                                : sighting.requested;
  if (!best.empty() && best != key) {
    if (names_player_better(best, key)) return best;
    if (sighting.api_username && ascii_equal_ignore_case(best, key)) return best;
  }
  if (sighting.api_username || !match_name) return std::nullopt;
  std::string spelled = *match_name;
  if (name_number(spelled).empty() && !name_number(key).empty()) {
    spelled += "#" + std::string(name_number(key));
  }
  if (spelled != key && ascii_equal_ignore_case(spelled, key)) return spelled;
  return std::nullopt;
}

// The account of the player a page is for: the settled key's, else the
// account whose matches spell the name asked for, else the first on the page.
std::optional<std::string> account_of_page(ArchiveRows& rows, const PlayerSighting& sighting,
                                           const std::vector<AccountMatches>& groups) {
  if (sighting.key) {
    if (std::optional<std::string> known = rows.account_of_player(*sighting.key)) return known;
  }
  std::optional<std::string> first;
  for (const AccountMatches& group : groups) {
    if (!group.account) continue;
    if (!first) first = group.account;
    const std::optional<std::string> name = first_username(group.matches);
    if (name && !sighting.requested.empty() && may_name_one_player(*name, sighting.requested)) {
      return group.account;
    }
  }
  return first;
}

// Adds or updates the rows of `matches` under `player`, counting them;
// returns the end of the oldest one merged, epoch seconds.
std::optional<std::int64_t> merge_rows(ArchiveRows& rows, const std::string& player,
                                       const std::vector<const json::value*>& matches,
                                       const HistoryKind& kind, MergeCounts& counts) {
  std::optional<std::int64_t> oldest;
  for (const json::value* element : matches) {
    const std::optional<ArchivedMatch> row = match_row(player, *element, kind);
    if (!row) {
      ++counts.skipped;
      continue;
    }
    oldest = std::min(oldest.value_or(row->end_seconds), row->end_seconds);
    const std::string text = json::serialize(*element);
    if (rows.add_match(*row, text)) {
      ++counts.added;
      counts.added_ids.push_back(row->match_id);
      continue;
    }
    rows.update_match(*row, text);
    ++counts.updated;
  }
  return oldest;
}

}  // namespace

// Whether two spellings may name one player: the same name in any letter
// case, and the same "#number" where both have one.
bool may_name_one_player(std::string_view a, std::string_view b) {
  return velmora::ascii_equal_ignore_case(base_name(a), base_name(b)) &&
         (name_number(a).empty() || name_number(b).empty() || name_number(a) == name_number(b));
}

std::string settle_in(ArchiveRows& rows, const PlayerSighting& seen,
                      const std::optional<std::string>& account,
                      const std::optional<std::string>& match_name) {
  const PlayerSighting sighting = own_spellings_only(seen);
  // Without an account, a match's name ("Kestrel") tells players apart no
  // better than the name typed; it is kept only beside an account.
  const std::vector<std::string> names = spellings(sighting, account ? match_name : std::nullopt);
  if (names.empty())
    throw ArchiveError("match archive " + rows.location() + ": a player has no name");
  std::optional<std::string> key = account ? rows.player_of_account(*account) : std::nullopt;
  if (!key) key = player_of_alias(rows, names, account);
  if (!key) {
    key = free_key(rows, new_key(names), account);
    rows.add_player(*key);
  }
  if (const std::optional<std::string> better =
          better_key(*key, sighting, account ? match_name : std::nullopt);
      better && !rows.has_player(*better)) {
    rows.rename_player(*key, *better);
    key = better;
  }
  if (account) rows.set_account(*key, *account);
  if (const std::string accepted = accepted_name(sighting);
      sighting.activision_id && !accepted.empty()) {
    rows.set_request_name(*key, accepted);
  }
  rows.add_alias(*key, *key);
  for (const std::string& name : names) rows.add_alias(name, *key);
  return *key;
}

MergeCounts merge_in(ArchiveRows& rows, const PlayerSighting& sighting, const json::array& matches,
                     const HistoryKind& kind) {
  MergeCounts counts;
  const std::vector<AccountMatches> groups = matches_by_account(matches);
  const std::optional<std::string> own_account = account_of_page(rows, sighting, groups);
  std::vector<const json::value*> own;
  for (const AccountMatches& group : groups) {
    if (!group.account || group.account == own_account) {
      own.insert(own.end(), group.matches.begin(), group.matches.end());
    }
  }
  counts.player = settle_in(rows, sighting, own_account, first_username(own));
  const std::optional<std::int64_t> newest_before = rows.newest_end_ms(counts.player, kind);
  const std::optional<std::int64_t> oldest_merged =
      merge_rows(rows, counts.player, own, kind, counts);
  for (const AccountMatches& group : groups) {
    if (!group.account || group.account == own_account) continue;
    // Another account's matches go to its player, who gets no name for
    // requests from them: only that player's own answers give one.
    const std::string name = first_username(group.matches).value_or(*group.account);
    const std::string other =
        settle_in(rows, PlayerSighting{name, std::nullopt, false}, group.account, name);
    MergeCounts theirs;
    merge_rows(rows, other, group.matches, kind, theirs);
    counts.of_other_accounts += theirs.added + theirs.updated;
    counts.skipped += theirs.skipped;
  }
  if (oldest_merged) counts.oldest_end_ms = *oldest_merged * 1000;
  if (newest_before && oldest_merged && *oldest_merged * 1000 > *newest_before &&
      matches.size() >= ArchiveStore::kFullHistoryPage) {
    counts.gap = HistoryGap{*newest_before, *oldest_merged * 1000};
    rows.widen_gap(counts.player, kind, *counts.gap);
  }
  return counts;
}

}  // namespace velmora::tool
