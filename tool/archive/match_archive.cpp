#include "tool/archive/match_archive.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <variant>

#include "tool/archive/archive_schema.hpp"
#include "tool/archive/match_rows.hpp"
#include "velmora/internal/ascii.hpp"
#include "velmora/json.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using sqlite::Connection;
using sqlite::Query;
using sqlite::StatementHandle;
using sqlite::Transaction;

std::optional<double> finite_number(const json::value* value) {
  const std::optional<double> number = velmora::number_of(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

// A name without its "#number", and the number ("" when none).
std::string_view base_name(std::string_view name) { return name.substr(0, name.rfind('#')); }
std::string_view name_number(std::string_view name) {
  const std::size_t hash = name.rfind('#');
  return hash == std::string_view::npos ? std::string_view{} : name.substr(hash + 1);
}

// Whether two spellings may name one player: the same name in any letter
// case, and the same "#number" where both have one.
bool may_name_one_player(std::string_view a, std::string_view b) {
  return velmora::ascii_equal_ignore_case(base_name(a), base_name(b)) &&
         (name_number(a).empty() || name_number(b).empty() || name_number(a) == name_number(b));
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

// The columns of a lobby player as read_lobby_player reads them, each after `prefix`.
std::string lobby_player_columns(std::string_view prefix) {
  std::string columns;
  for (const char* column : {"team", "username", "account_id"}) {
    columns += (columns.empty() ? "" : ", ") + std::string(prefix) + column;
  }
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    columns += ", " + std::string(prefix) + number.column;
  }
  return columns;
}

// The lobby player of the row `query` is on, its columns (lobby_player_columns) from `first` on.
LobbyPlayer read_lobby_player(const Query& query, int first) {
  LobbyPlayer player;
  player.team = query.text(first);
  player.username = query.text(first + 1);
  if (!query.is_null(first + 2)) player.account_id = query.text(first + 2);
  int column = first + 3;
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    player.*number.member = query.number(column++);
  }
  return player;
}

}  // namespace

struct MatchArchive::Impl {
  Impl(std::filesystem::path path, sqlite::Access access, std::chrono::milliseconds busy_timeout)
      : file(std::move(path)), connection(file, access, busy_timeout) {
    // Reads only: another program's database must be refused as it was. A
    // file that is no database fails here, by name.
    check_identity();
    if (access == sqlite::Access::kRead) {
      open_for_reading();
    } else {
      open_for_writing();
    }
  }

  ~Impl() {
    held_migration.reset();
    if (writes) connection.checkpoint();
  }

  void open_for_writing() {
    writes = true;
    // A match is about 5 KB of JSON: with pages of 16 KB a row seldom spills
    // onto overflow pages, which halves the cost of a merge. SQLite takes the
    // size only for a file without content and ignores it otherwise.
    connection.execute("PRAGMA page_size = 16384");
    connection.execute("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL never corrupts the file; at worst a power cut loses
    // the last commits, which a later fetch or backfill brings again.
    connection.execute("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
    if (schema_version() != kArchiveSchemaVersion || application_id() != kApplicationId) {
      Transaction transaction(connection);
      set_up_schema();
      transaction.commit();
    }
    // What an interrupted run left in the log goes into the file now.
    connection.checkpoint();
  }

  // An older file is read through its migration in a transaction that the
  // destructor rolls back; a current one is guarded against any write.
  void open_for_reading() {
    if (schema_version() == kArchiveSchemaVersion && application_id() == kApplicationId) {
      connection.execute("PRAGMA query_only = 1");
      return;
    }
    connection.execute("PRAGMA foreign_keys = ON");
    held_migration.emplace(connection);
    set_up_schema();
  }

  int schema_version() const {
    return static_cast<int>(connection.integer_of("PRAGMA user_version"));
  }
  std::int64_t application_id() const { return connection.integer_of("PRAGMA application_id"); }

  bool has_tables() const {
    return connection.integer_of("SELECT count(*) FROM sqlite_schema WHERE type = 'table'") > 0;
  }

  // Throws ArchiveError unless the file is empty or an archive of this tool:
  // its application id, or none as versions before it wrote, with a schema
  // version this one knows and that version's tables. Reads only.
  void check_identity() const {
    const std::int64_t id = application_id();
    const int version = schema_version();
    if (version > kArchiveSchemaVersion && id == kApplicationId) {
      throw ArchiveError("match archive " + file.string() + ": made by a newer version (schema " +
                         std::to_string(version) + "; this one reads up to " +
                         std::to_string(kArchiveSchemaVersion) + ")");
    }
    const bool ours = (id == 0 || id == kApplicationId) && version >= 0 &&
                      version <= kArchiveSchemaVersion &&
                      (version == 0 ? !has_tables() : has_tables_of(connection, version));
    if (!ours) {
      throw ArchiveError("match archive " + file.string() +
                         ": an SQLite database of something else, not a match archive");
    }
  }

  // Creates or migrates the schema and marks the file as an archive, in the
  // caller's transaction, looking again at the file there: another process
  // may have done it meanwhile.
  void set_up_schema() {
    check_identity();
    const int version = schema_version();
    if (version == kArchiveSchemaVersion && application_id() == kApplicationId) return;
    if (version == 0) {
      create_schema(connection);
      created = true;
    } else if (version < kArchiveSchemaVersion) {
      migrate_schema(connection, version);
    }
    connection.execute("PRAGMA application_id = " + std::to_string(kApplicationId) +
                       "; PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion));
  }

  const StatementHandle& statement(std::string_view sql) {
    auto found = statements.find(sql);
    if (found == statements.end()) {
      found = statements.emplace(std::string(sql), connection.prepare(sql)).first;
    }
    return found->second;
  }

  std::optional<std::string> text_of(std::string_view sql, std::string_view parameter) {
    Query query(connection, statement(sql));
    query.bind(1, parameter);
    if (!query.step() || query.is_null(0)) return std::nullopt;
    return query.text(0);
  }

  void run(std::string_view sql, std::string_view first, std::string_view second = {}) {
    Query query(connection, statement(sql));
    query.bind(1, first);
    if (!second.empty()) query.bind(2, second);
    query.step();
  }

  std::optional<std::string> player_of_account(const std::optional<std::string>& account) {
    if (!account) return std::nullopt;
    return text_of("SELECT player FROM players WHERE account_id = ?1", *account);
  }

  // The key one of `names` is an alias of, when that player is of `account`
  // or of no known account.
  std::optional<std::string> player_of_alias(const std::vector<std::string>& names,
                                             const std::optional<std::string>& account) {
    for (const std::string& name : names) {
      const std::optional<std::string> key =
          text_of("SELECT player FROM aliases WHERE alias = ?1", name);
      if (!key) continue;
      const std::optional<std::string> known =
          text_of("SELECT account_id FROM players WHERE player = ?1", *key);
      if (!known || !account || *known == *account) return key;
    }
    return std::nullopt;
  }

  bool key_taken(std::string_view key) {
    return text_of("SELECT player FROM players WHERE player = ?1", key).has_value();
  }

  // A key no other player has: `key`, or with the account added.
  std::string free_key(std::string key, const std::optional<std::string>& account) {
    if (!key_taken(key)) return key;
    std::string suffixed = key + " (" + account.value_or("another account") + ")";
    for (int n = 2; key_taken(suffixed); ++n) suffixed = key + " (" + std::to_string(n) + ")";
    return suffixed;
  }

  // settle_player() inside the caller's transaction.
  std::string settle(const PlayerSighting& seen, const std::optional<std::string>& account,
                     const std::optional<std::string>& match_name) {
    const PlayerSighting sighting = own_spellings_only(seen);
    // Without an account, a match's name ("Kestrel") tells players apart no
    // better than the name typed; it is kept only beside an account.
    const std::vector<std::string> names = spellings(sighting, account ? match_name : std::nullopt);
    if (names.empty())
      throw ArchiveError("match archive " + file.string() + ": a player has no name");
    std::optional<std::string> key = player_of_account(account);
    if (!key) key = player_of_alias(names, account);
    if (!key) {
      key = free_key(new_key(names), account);
      run("INSERT INTO players (player) VALUES (?1)", *key);
    }
    if (const std::optional<std::string> better =
            better_key(*key, sighting, account ? match_name : std::nullopt);
        better && !key_taken(*better)) {
      run("UPDATE players SET player = ?2 WHERE player = ?1", *key, *better);
      key = better;
    }
    if (account) {
      run("UPDATE players SET account_id = ?2 WHERE player = ?1 AND account_id IS NULL", *key,
          *account);
    }
    if (const std::string accepted = accepted_name(sighting);
        sighting.activision_id && !accepted.empty()) {
      run("UPDATE players SET request_name = ?2 WHERE player = ?1", *key, accepted);
    }
    run("INSERT INTO aliases (alias, player) VALUES (?1, ?1) ON CONFLICT DO NOTHING", *key);
    for (const std::string& name : names) {
      run("INSERT INTO aliases (alias, player) VALUES (?1, ?2) ON CONFLICT DO NOTHING", name, *key);
    }
    return *key;
  }

  // The spelling the key should become: the API's own when it differs only
  // in letter case, or one that adds the "#number" the key lacks.
  // Without a statistics answer, the matches of the player's account spell
  // the name as the API does ("Juno" for a key typed "juno#5520391").
  static std::optional<std::string> better_key(const std::string& key,
                                               const PlayerSighting& sighting,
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

  std::optional<std::int64_t> end_ms(std::string_view aggregate, std::string_view player,
                                     const HistoryKind& kind) {
    // Rows of earlier versions may hold ends that are no time (0, or the
    // lowest integer an unchecked NaN became); they are passed over, and the
    // product of a time and 1000 fits in 64 bits.
    Query query(connection,
                statement("SELECT " + std::string(aggregate) +
                          "(end_seconds) FROM matches WHERE player = ?1 AND "
                          "title = ?4 AND mode_type = ?5 AND end_seconds BETWEEN ?2 AND ?3"));
    query.bind(1, player).bind(2, kFirstMatchSecond).bind(3, kLastMatchSecond);
    query.bind(4, kind.title).bind(5, kind.mode_type);
    query.step();
    if (query.is_null(0)) return std::nullopt;
    return query.integer(0) * 1000;
  }

  MergeCounts merge_matches(const PlayerSighting& sighting, const json::array& matches,
                            const HistoryKind& kind);
  // The account of the player a page is for: the settled key's, else the
  // first account on the page.
  std::optional<std::string> account_of_page(const PlayerSighting& sighting,
                                             const std::vector<AccountMatches>& groups);
  // Adds or updates the rows of `matches` under `player`, counting them;
  // returns the end of the oldest one merged, epoch seconds.
  std::optional<std::int64_t> merge_rows(const std::string& player,
                                         const std::vector<const json::value*>& matches,
                                         const HistoryKind& kind, MergeCounts& counts);

  std::filesystem::path file;
  Connection connection;
  bool created = false;
  bool writes = false;
  std::optional<Transaction> held_migration;
  std::map<std::string, StatementHandle, std::less<>> statements;
};

MatchArchive::MatchArchive(std::filesystem::path file, std::chrono::milliseconds busy_timeout)
    : impl_(std::make_unique<Impl>(std::move(file), sqlite::Access::kCreate, busy_timeout)) {}

MatchArchive::MatchArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MatchArchive MatchArchive::open_for_reading(std::filesystem::path file,
                                            std::chrono::milliseconds busy_timeout) {
  return MatchArchive(std::make_unique<Impl>(std::move(file), sqlite::Access::kRead, busy_timeout));
}

MatchArchive::~MatchArchive() = default;
MatchArchive::MatchArchive(MatchArchive&&) noexcept = default;
MatchArchive& MatchArchive::operator=(MatchArchive&&) noexcept = default;

const std::filesystem::path& MatchArchive::file() const { return impl_->file; }

bool MatchArchive::created() const { return impl_->created; }

MergeCounts MatchArchive::merge(std::string_view player, const json::value& history,
                                const HistoryKind& kind) {
  return merge(PlayerSighting{std::string(player), std::string(player)}, history, kind);
}

MergeCounts MatchArchive::merge(const PlayerSighting& sighting, const json::value& history,
                                const HistoryKind& kind) {
  const json::array* matches = history_matches(history);
  if (matches == nullptr) return {};
  if (matches->size() > kMaxMatchesPerMerge) {
    throw ArchiveError("match archive " + impl_->file.string() + ": the answer holds " +
                       std::to_string(matches->size()) + " matches, more than the " +
                       std::to_string(kMaxMatchesPerMerge) +
                       " a page of match history can hold; none of them is archived");
  }
  // With the log empty beforehand, a merge that fails (a full disk) leaves
  // only its own rolled-back pages there, and the checkpoint after it can
  // give their room back.
  impl_->connection.checkpoint();
  MergeCounts counts;
  try {
    counts = impl_->merge_matches(sighting, *matches, kind);
  } catch (...) {
    impl_->connection.checkpoint();
    throw;
  }
  impl_->connection.checkpoint();
  return counts;
}

MergeCounts MatchArchive::Impl::merge_matches(const PlayerSighting& sighting,
                                              const json::array& matches, const HistoryKind& kind) {
  MergeCounts counts;
  Transaction transaction(connection);
  const std::vector<AccountMatches> groups = matches_by_account(matches);
  const std::optional<std::string> own_account = account_of_page(sighting, groups);
  std::vector<const json::value*> own;
  for (const AccountMatches& group : groups) {
    if (!group.account || group.account == own_account) {
      own.insert(own.end(), group.matches.begin(), group.matches.end());
    }
  }
  counts.player = settle(sighting, own_account, first_username(own));
  const std::optional<std::int64_t> newest_before = end_ms("max", counts.player, kind);
  const std::optional<std::int64_t> oldest_merged = merge_rows(counts.player, own, kind, counts);
  for (const AccountMatches& group : groups) {
    if (!group.account || group.account == own_account) continue;
    // Another account's matches go to its player, who gets no name for
    // requests from them: only that player's own answers give one.
    const std::string name = first_username(group.matches).value_or(*group.account);
    const std::string other =
        settle(PlayerSighting{name, std::nullopt, false}, group.account, name);
    MergeCounts theirs;
    merge_rows(other, group.matches, kind, theirs);
    counts.of_other_accounts += theirs.added + theirs.updated;
    counts.skipped += theirs.skipped;
  }
  if (oldest_merged) counts.oldest_end_ms = *oldest_merged * 1000;
  if (newest_before && oldest_merged && *oldest_merged * 1000 > *newest_before &&
      matches.size() >= kFullHistoryPage) {
    counts.gap = HistoryGap{*newest_before, *oldest_merged * 1000};
    Query query(
        connection,
        statement("INSERT INTO gaps (player, title, mode_type, after_ms, before_ms) "
                  "VALUES (?1, ?4, ?5, ?2, ?3) "
                  "ON CONFLICT DO UPDATE SET before_ms = max(before_ms, excluded.before_ms)"));
    query.bind(1, counts.player).bind(2, counts.gap->after_ms).bind(3, counts.gap->before_ms);
    query.bind(4, kind.title).bind(5, kind.mode_type);
    query.step();
  }
  transaction.commit();
  return counts;
}

std::optional<std::string> MatchArchive::Impl::account_of_page(
    const PlayerSighting& sighting, const std::vector<AccountMatches>& groups) {
  if (sighting.key) {
    if (std::optional<std::string> known =
            text_of("SELECT account_id FROM players WHERE player = ?1", *sighting.key)) {
      return known;
    }
  }
  // The account whose matches spell the name asked for, else the first.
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

std::optional<std::int64_t> MatchArchive::Impl::merge_rows(
    const std::string& player, const std::vector<const json::value*>& matches,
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
    {
      Query insert(connection, statement(insert_match_sql()));
      bind_match_row(insert, *row, text);
      insert.step();
    }
    if (connection.changes() > 0) {
      ++counts.added;
      counts.added_ids.push_back(row->match_id);
      continue;
    }
    Query update(connection, statement(update_match_sql()));
    bind_match_row(update, *row, text);
    update.step();
    ++counts.updated;
  }
  return oldest;
}

std::string MatchArchive::settle_player(const PlayerSighting& sighting) {
  Transaction transaction(impl_->connection);
  std::string key = impl_->settle(sighting, std::nullopt, std::nullopt);
  transaction.commit();
  return key;
}

std::optional<std::string> MatchArchive::find_player(std::string_view name) const {
  if (auto key = impl_->text_of("SELECT player FROM aliases WHERE alias = ?1", name)) return key;
  return impl_->text_of(
      "SELECT player FROM players WHERE player = ?1 COLLATE NOCASE ORDER BY player = ?1 DESC",
      name);
}

std::optional<std::string> MatchArchive::request_name(std::string_view player) const {
  return impl_->text_of("SELECT request_name FROM players WHERE player = ?1", player);
}

std::optional<std::string> MatchArchive::account_id(std::string_view player) const {
  return impl_->text_of("SELECT account_id FROM players WHERE player = ?1", player);
}

std::vector<std::string> MatchArchive::aliases(std::string_view player) const {
  Query query(impl_->connection,
              impl_->statement("SELECT alias FROM aliases WHERE player = ?1 ORDER BY alias "
                               "COLLATE BINARY"));
  query.bind(1, player);
  std::vector<std::string> names;
  while (query.step()) names.push_back(query.text(0));
  return names;
}

std::optional<std::int64_t> MatchArchive::oldest_end_ms(std::string_view player,
                                                        const HistoryKind& kind) const {
  return impl_->end_ms("min", player, kind);
}

std::optional<std::int64_t> MatchArchive::newest_end_ms(std::string_view player,
                                                        const HistoryKind& kind) const {
  return impl_->end_ms("max", player, kind);
}

std::vector<HistoryGap> MatchArchive::gaps(std::string_view player, const HistoryKind& kind) const {
  Query query(impl_->connection,
              impl_->statement("SELECT after_ms, before_ms FROM gaps WHERE player = ?1 "
                               "AND title = ?2 AND mode_type = ?3 ORDER BY after_ms DESC"));
  query.bind(1, player).bind(2, kind.title).bind(3, kind.mode_type);
  std::vector<HistoryGap> gaps;
  while (query.step()) gaps.push_back(HistoryGap{query.integer(0), query.integer(1)});
  return gaps;
}

void MatchArchive::narrow_gap(std::string_view player, const HistoryKind& kind,
                              const HistoryGap& gap, std::optional<std::int64_t> before_ms) {
  Query query(impl_->connection,
              impl_->statement(before_ms ? "UPDATE gaps SET before_ms = ?3 WHERE player = ?1 "
                                           "AND after_ms = ?2 AND title = ?4 AND mode_type = ?5"
                                         : "DELETE FROM gaps WHERE player = ?1 AND after_ms = ?2 "
                                           "AND title = ?4 AND mode_type = ?5"));
  query.bind(1, player).bind(2, gap.after_ms).bind(4, kind.title).bind(5, kind.mode_type);
  if (before_ms) query.bind(3, *before_ms);
  query.step();
}

void MatchArchive::add_snapshot(std::string_view player, const HistoryKind& kind,
                                std::int64_t taken_at, const json::value& stats) {
  const json::object* data = answer_data(stats);
  if (data == nullptr) return;
  const json::value* lifetime = data->if_contains("lifetime");
  const json::value* properties = member_of(member_of(lifetime, "all"), "properties");
  const json::value* username = data->if_contains("username");
  std::string sql =
      "INSERT OR REPLACE INTO snapshots (player, taken_at, username, lifetime_json, title, "
      "mode_type";
  std::string values = "VALUES (?1, ?2, ?3, ?4, ?5, ?6";
  constexpr std::size_t kFirstNumber = 7;
  for (std::size_t i = 0; i < kSnapshotColumns.size(); ++i) {
    sql += std::string(", ") + kSnapshotColumns[i].column;
    values += ", ?" + std::to_string(kFirstNumber + i);
  }
  Query query(impl_->connection, impl_->statement(sql + ") " + values + ")"));
  query.bind(1, player).bind(2, taken_at);
  if (username != nullptr && username->is_string()) {
    query.bind(3, std::string_view(username->get_string()));
  } else {
    query.bind_null(3);
  }
  query.bind(4, lifetime != nullptr ? json::serialize(*lifetime) : std::string("null"));
  query.bind(5, kind.title).bind(6, kind.mode_type);
  for (std::size_t i = 0; i < kSnapshotColumns.size(); ++i) {
    query.bind(static_cast<int>(kFirstNumber + i),
               finite_number(member_of(properties, kSnapshotColumns[i].key)));
  }
  query.step();
}

std::vector<LifetimeSnapshot> MatchArchive::snapshots(std::string_view player) const {
  Query query(impl_->connection,
              impl_->statement("SELECT taken_at, username, lifetime_json, title, mode_type "
                               "FROM snapshots WHERE player = ?1 "
                               "ORDER BY taken_at, title, mode_type"));
  query.bind(1, player);
  std::vector<LifetimeSnapshot> snapshots;
  while (query.step()) {
    LifetimeSnapshot snapshot;
    snapshot.taken_at = query.integer(0);
    snapshot.username = query.text(1);
    try {
      snapshot.lifetime = velmora::parse_json(query.text(2));
    } catch (const std::exception&) {
      // Written by this tool; another program's edit leaves the figures out.
    }
    snapshot.title = query.text(3);
    snapshot.mode_type = query.text(4);
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

void MatchArchive::for_each_match(std::string_view player,
                                  const std::function<void(const ArchivedMatch&)>& visit) const {
  Query query(impl_->connection, impl_->statement("SELECT " + match_columns() +
                                                  " FROM matches WHERE player = ?1 "
                                                  "ORDER BY end_seconds DESC, match_id DESC, "
                                                  "title, mode_type"));
  query.bind(1, player);
  while (query.step()) visit(read_match_row(query));
}

void MatchArchive::for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const {
  Query query(impl_->connection,
              impl_->statement("SELECT " + match_columns() +
                               " FROM matches ORDER BY player, end_seconds DESC, match_id DESC,"
                               " title, mode_type"));
  while (query.step()) visit(read_match_row(query));
}

std::optional<std::string> MatchArchive::match_json(std::string_view player,
                                                    std::string_view match_id,
                                                    const HistoryKind& kind) const {
  Query query(impl_->connection,
              impl_->statement("SELECT match_json FROM matches WHERE player = ?1 AND match_id = ?2 "
                               "AND title = ?3 AND mode_type = ?4"));
  query.bind(1, player).bind(2, match_id).bind(3, kind.title).bind(4, kind.mode_type);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

std::optional<std::string> MatchArchive::add_lobby(const HistoryKind& kind,
                                                   std::string_view match_id,
                                                   std::int64_t fetched_at,
                                                   const json::value& answer) {
  std::variant<Lobby, std::string> lobby = lobby_of_answer(answer, match_id);
  if (const std::string* reason = std::get_if<std::string>(&lobby)) {
    add_missing_lobby(kind, match_id, fetched_at, *reason);
    return *reason;
  }
  const Lobby& kept = std::get<Lobby>(lobby);
  Transaction transaction(impl_->connection);
  const auto bind_match = [&](Query& query) {
    query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  };
  {
    Query clear(impl_->connection,
                impl_->statement("DELETE FROM lobby_players WHERE title = ?1 AND mode_type = ?2 "
                                 "AND match_id = ?3"));
    bind_match(clear);
    clear.step();
  }
  {
    Query lobby_row(impl_->connection,
                    impl_->statement("INSERT INTO lobbies (title, mode_type, match_id, fetched_at,"
                                     " missing, answer_json) VALUES (?1, ?2, ?3, ?4, NULL, ?5)"
                                     " ON CONFLICT DO UPDATE SET fetched_at = excluded.fetched_at,"
                                     " missing = NULL, answer_json = excluded.answer_json"));
    bind_match(lobby_row);
    lobby_row.bind(4, fetched_at).bind(5, kept.answer_json);
    lobby_row.step();
  }
  std::string sql =
      "INSERT INTO lobby_players (title, mode_type, match_id, position, team, username, "
      "account_id";
  std::string values = "VALUES (?1, ?2, ?3, ?4, NULLIF(?5, ''), NULLIF(?6, ''), ?7";
  constexpr int kFirstNumber = 8;
  int parameter = kFirstNumber;
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    sql += std::string(", ") + number.column;
    values += ", ?" + std::to_string(parameter++);
  }
  const StatementHandle& insert = impl_->statement(sql + ") " + values + ")");
  for (std::size_t position = 0; position < kept.players.size(); ++position) {
    const LobbyPlayer& player = kept.players[position];
    Query row(impl_->connection, insert);
    bind_match(row);
    row.bind(4, static_cast<std::int64_t>(position)).bind(5, player.team).bind(6, player.username);
    if (player.account_id) {
      row.bind(7, *player.account_id);
    } else {
      row.bind_null(7);
    }
    parameter = kFirstNumber;
    for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
      row.bind(parameter++, player.*number.member);
    }
    row.step();
  }
  transaction.commit();
  return std::nullopt;
}

void MatchArchive::add_missing_lobby(const HistoryKind& kind, std::string_view match_id,
                                     std::int64_t fetched_at, std::string_view reason) {
  Query query(impl_->connection,
              impl_->statement("INSERT INTO lobbies (title, mode_type, match_id, fetched_at, "
                               "missing) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "
                               "fetched_at = excluded.fetched_at, missing = excluded.missing "
                               "WHERE missing IS NOT NULL"));
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  query.bind(4, fetched_at).bind(5, reason);
  query.step();
}

bool MatchArchive::has_lobby(const HistoryKind& kind, std::string_view match_id) const {
  Query query(impl_->connection,
              impl_->statement("SELECT 1 FROM lobbies WHERE title = ?1 AND mode_type = ?2 "
                               "AND match_id = ?3 AND missing IS NULL"));
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  return query.step();
}

std::optional<std::string> MatchArchive::missing_lobby(const HistoryKind& kind,
                                                       std::string_view match_id) const {
  Query query(impl_->connection,
              impl_->statement("SELECT missing FROM lobbies WHERE title = ?1 AND mode_type = ?2 "
                               "AND match_id = ?3 AND missing IS NOT NULL"));
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

std::vector<LobbyPlayer> MatchArchive::lobby_players(const HistoryKind& kind,
                                                     std::string_view match_id) const {
  Query query(impl_->connection,
              impl_->statement("SELECT " + lobby_player_columns("") +
                               " FROM lobby_players WHERE title = ?1 AND mode_type = ?2 AND "
                               "match_id = ?3 ORDER BY position"));
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  std::vector<LobbyPlayer> players;
  while (query.step()) players.push_back(read_lobby_player(query, 0));
  return players;
}

void MatchArchive::for_each_lobby(std::string_view player, const LobbyVisit& visit) const {
  // The join walks the player's matches in for_each_match's order and each
  // lobby's rows by the lobby players' key, so the rows of one lobby come
  // together, in their order.
  Query query(
      impl_->connection,
      impl_->statement("SELECT m.title, m.mode_type, m.match_id, " + lobby_player_columns("p.") +
                       " FROM matches AS m JOIN lobby_players AS p ON p.title = m.title"
                       " AND p.mode_type = m.mode_type AND p.match_id = m.match_id"
                       " WHERE m.player = ?1 ORDER BY m.end_seconds DESC,"
                       " m.match_id DESC, m.title, m.mode_type, p.position"));
  query.bind(1, player);
  HistoryKind kind;
  std::string match_id;
  std::vector<LobbyPlayer> players;
  while (query.step()) {
    if (!players.empty() && (query.text(0) != kind.title || query.text(1) != kind.mode_type ||
                             query.text(2) != match_id)) {
      visit(kind, match_id, players);
      players.clear();
    }
    if (players.empty()) {
      kind = {query.text(0), query.text(1)};
      match_id = query.text(2);
    }
    players.push_back(read_lobby_player(query, 3));
  }
  if (!players.empty()) visit(kind, match_id, players);
}

std::vector<std::string> MatchArchive::matches_without_lobby(std::string_view player,
                                                             const HistoryKind& kind,
                                                             std::size_t limit) const {
  Query query(impl_->connection,
              impl_->statement(
                  "SELECT m.match_id FROM matches AS m WHERE m.player = ?1 AND m.title = ?2 AND "
                  "m.mode_type = ?3 AND NOT EXISTS (SELECT 1 FROM lobbies AS l WHERE l.title = "
                  "m.title AND l.mode_type = m.mode_type AND l.match_id = m.match_id AND "
                  "l.missing IS NULL) ORDER BY m.end_seconds DESC, m.match_id DESC LIMIT ?4"));
  query.bind(1, player).bind(2, kind.title).bind(3, kind.mode_type);
  query.bind(4, static_cast<std::int64_t>(
                    std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max())));
  std::vector<std::string> ids;
  while (query.step()) ids.push_back(query.text(0));
  return ids;
}

std::int64_t MatchArchive::lobby_count() const {
  Query query(impl_->connection,
              impl_->statement("SELECT count(*) FROM lobbies WHERE missing IS NULL"));
  query.step();
  return query.integer(0);
}

std::vector<std::string> MatchArchive::players() const {
  Query query(impl_->connection, impl_->statement("SELECT player FROM players ORDER BY player"));
  std::vector<std::string> keys;
  while (query.step()) keys.push_back(query.text(0));
  return keys;
}

std::int64_t MatchArchive::count(std::string_view player) const {
  Query query(impl_->connection,
              impl_->statement("SELECT count(*) FROM matches WHERE player = ?1"));
  query.bind(1, player);
  query.step();
  return query.integer(0);
}

std::int64_t MatchArchive::count(std::string_view player, const HistoryKind& kind) const {
  Query query(impl_->connection,
              impl_->statement("SELECT count(*) FROM matches WHERE player = ?1 AND title = ?2 "
                               "AND mode_type = ?3"));
  query.bind(1, player).bind(2, kind.title).bind(3, kind.mode_type);
  query.step();
  return query.integer(0);
}

std::int64_t MatchArchive::count() const {
  return impl_->connection.integer_of("SELECT count(*) FROM matches");
}

}  // namespace velmora::tool
