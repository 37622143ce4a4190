#include "tool/archive/match_archive.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <thread>
#include <utility>
#include <variant>

#include "tool/archive/archive_merge.hpp"
#include "tool/archive/archive_schema.hpp"
#include "tool/archive/lobby_columns.hpp"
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

// Leaves out NaN and the infinities, so a snapshot's number column gets a finite figure or none.
std::optional<double> finite_number(const json::value* value) {
  const std::optional<double> number = velmora::number_of(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

}  // namespace

// Handed to merge_in and settle_in as their ArchiveRows. The overrides begin no transaction of
// their own: merge and settle_player hold one around them, so that all rows of a call are kept or
// dropped together.
struct MatchArchive::Impl : ArchiveRows {
  Impl(std::filesystem::path path, sqlite::Access access, std::chrono::milliseconds busy_timeout)
      : file(std::move(path)), connection(file, access, busy_timeout) {
    // Two runs that open a new file at the same moment meet while one of them
    // switches it to WAL and makes its tables; some of those steps answer
    // "locked" at once instead of waiting, so the opening is tried again
    // within the busy time-out.
    const auto give_up = std::chrono::steady_clock::now() + busy_timeout;
    for (;;) {
      try {
        // Each attempt runs the whole opening again, the identity check included, because another
        // process may have made or migrated the file since the last one.
        open(access);
        return;
      } catch (const ArchiveLocked&) {
        // What the attempt began was rolled back; it made nothing.
        held_migration.reset();
        // set_up_schema may have set this before the attempt failed at a later step; the tables it
        // stood for are gone with the rollback.
        created = false;
        // The clock is read only after a failed attempt, so a time-out of zero still tries once.
        // Errors other than ArchiveLocked are not caught here and end the opening at once.
        if (std::chrono::steady_clock::now() >= give_up) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  void open(sqlite::Access access) {
    // Reads only: another program's database must be refused as it was. A
    // file that is no database fails here, by name.
    check_identity_in_one_snapshot();
    if (access == sqlite::Access::kRead) {
      open_for_reading();
    } else {
      open_for_writing();
    }
  }

  // check_identity's values read in one read transaction, so that another
  // process making the archive meanwhile is seen before or after, never half
  // done (tables without their version).
  void check_identity_in_one_snapshot() {
    // A plain BEGIN takes no write lock; the first read fixes the snapshot that the following
    // reads share.
    connection.execute("BEGIN");
    try {
      check_identity();
    } catch (...) {
      // The transaction has to be ended before the error leaves, or the next attempt's BEGIN would
      // fail inside the one still open.
      connection.execute("ROLLBACK");
      throw;
    }
    connection.execute("COMMIT");
  }

  // A reader's migration is rolled back first, while the connection is still open. Only an archive
  // opened for writing moves its log into the file.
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
    // Has to follow the page size: SQLite does not change the page size of a database that is
    // already in WAL mode.
    connection.execute("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL never corrupts the file; at worst a power cut loses
    // the last commits, which a later fetch or backfill brings again.
    connection.execute("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
    // A quick look without a write transaction, so that opening a current archive writes no
    // schema. The answer may be out of date by the time the transaction begins, which is why
    // set_up_schema looks again. A file with the current version but no application id also goes
    // in, to be marked.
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
      // From here on SQLite refuses statements of this connection that would change the database.
      connection.execute("PRAGMA query_only = 1");
      return;
    }
    connection.execute("PRAGMA foreign_keys = ON");
    // Stays open as long as this Impl: reads see the migrated tables, and the file keeps its old
    // schema. Ending it earlier would take away the columns that the statements here name.
    held_migration.emplace(connection);
    set_up_schema();
  }

  // SQLite keeps user_version as a 32-bit integer, so the cast loses nothing.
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
    // A higher version is called newer only together with this tool's application id; with another
    // id the number means nothing here and the refusal below applies.
    if (version > kArchiveSchemaVersion && id == kApplicationId) {
      throw ArchiveError("match archive " + file.string() + ": made by a newer version (schema " +
                         std::to_string(version) + "; this one reads up to " +
                         std::to_string(kArchiveSchemaVersion) + ")");
    }
    // Version 0 is accepted only without tables, which is how a new file looks. A database with
    // tables and neither id nor version is therefore refused, and so is one whose version fits but
    // whose tables do not.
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
    // Another process finished the work while this one waited for its turn; `created` stays false,
    // since this run did not make the tables.
    if (version == kArchiveSchemaVersion && application_id() == kApplicationId) return;
    if (version == 0) {
      create_schema(connection);
      created = true;
    } else if (version < kArchiveSchemaVersion) {
      migrate_schema(connection, version);
    }
    // Both values live in the database header and are part of the transaction, so a rollback takes
    // them back together with the tables. No reader sees the new version with the old tables.
    connection.execute("PRAGMA application_id = " + std::to_string(kApplicationId) +
                       "; PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion));
  }

  // Prepares each SQL text once and keeps it for the life of the connection. References stay valid
  // while more are added, because a std::map does not move its nodes; add_lobby relies on that.
  // The text is the key, so the same text means the same statement, with one cursor: two queries
  // of equal text must not be stepped in turns.
  const StatementHandle& statement(std::string_view sql) {
    auto found = statements.find(sql);
    if (found == statements.end()) {
      found = statements.emplace(std::string(sql), connection.prepare(sql)).first;
    }
    return found->second;
  }

  // No row and a NULL in the row give the same empty result: account_of_player, for one, does not
  // tell an unknown player from one without an account.
  std::optional<std::string> text_of(std::string_view sql, std::string_view parameter) {
    Query query(connection, statement(sql));
    query.bind(1, parameter);
    if (!query.step() || query.is_null(0)) return std::nullopt;
    return query.text(0);
  }

  void run(std::string_view sql, std::string_view first, std::string_view second = {}) {
    Query query(connection, statement(sql));
    query.bind(1, first);
    // Statements with a single parameter leave `second` empty; binding index 2 on them would be
    // out of range.
    if (!second.empty()) query.bind(2, second);
    query.step();
  }

  std::string location() const override { return file.string(); }

  std::optional<std::string> player_of_account(const std::string& account) override {
    return text_of("SELECT player FROM players WHERE account_id = ?1", account);
  }
  std::optional<std::string> player_of_alias(const std::string& alias) override {
    return text_of("SELECT player FROM aliases WHERE alias = ?1", alias);
  }
  std::optional<std::string> account_of_player(const std::string& player) override {
    return text_of("SELECT account_id FROM players WHERE player = ?1", player);
  }
  bool has_player(const std::string& player) override {
    return text_of("SELECT player FROM players WHERE player = ?1", player).has_value();
  }
  void add_player(const std::string& player) override {
    run("INSERT INTO players (player) VALUES (?1)", player);
  }
  void rename_player(const std::string& player, const std::string& renamed) override {
    run("UPDATE players SET player = ?2 WHERE player = ?1", player, renamed);
  }
  // Only fills an account that is still NULL. For a player who has one the update matches no row
  // and the call changes nothing.
  void set_account(const std::string& player, const std::string& account) override {
    run("UPDATE players SET account_id = ?2 WHERE player = ?1 AND account_id IS NULL", player,
        account);
  }
  void set_request_name(const std::string& player, const std::string& name) override {
    run("UPDATE players SET request_name = ?2 WHERE player = ?1", player, name);
  }
  // An alias row that conflicts with one already there is dropped without an error, and the older
  // row keeps its player.
  void add_alias(const std::string& alias, const std::string& player) override {
    run("INSERT INTO aliases (alias, player) VALUES (?1, ?2) ON CONFLICT DO NOTHING", alias,
        player);
  }
  std::optional<std::int64_t> newest_end_ms(const std::string& player,
                                            const HistoryKind& kind) override {
    return end_ms("max", player, kind);
  }
  bool add_match(const ArchivedMatch& row, const std::string& json) override {
    Query insert(connection, statement(insert_match_sql()));
    bind_match_row(insert, row, json);
    insert.step();
    // changes() speaks of the last completed insert, update or delete of the connection, so it has
    // to be read before another one runs. It is 0 when the insert left the table as it was.
    return connection.changes() > 0;
  }
  void update_match(const ArchivedMatch& row, const std::string& json) override {
    Query update(connection, statement(update_match_sql()));
    bind_match_row(update, row, json);
    update.step();
  }
  // On a conflict only the later edge moves, and only upwards: a stored gap from 1000 to 5000
  // becomes 1000 to 7000 when one up to 7000 comes in, and stays as it is for one up to 4000.
  void widen_gap(const std::string& player, const HistoryKind& kind,
                 const HistoryGap& gap) override {
    Query query(
        connection,
        statement("INSERT INTO gaps (player, title, mode_type, after_ms, before_ms) "
                  "VALUES (?1, ?4, ?5, ?2, ?3) "
                  "ON CONFLICT DO UPDATE SET before_ms = max(before_ms, excluded.before_ms)"));
    query.bind(1, player).bind(2, gap.after_ms).bind(3, gap.before_ms);
    query.bind(4, kind.title).bind(5, kind.mode_type);
    query.step();
  }

  // `aggregate` becomes part of the SQL text and can't be bound, so callers pass a fixed "min" or
  // "max"; each gives a cached statement of its own.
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
    // An aggregate without GROUP BY gives exactly one row, so the result of the step is not looked
    // at. When no match lies in the range that row holds NULL, and the answer is empty.
    query.step();
    if (query.is_null(0)) return std::nullopt;
    // The table holds seconds and the callers work in milliseconds: 1700000000 becomes
    // 1700000000000.
    return query.integer(0) * 1000;
  }

  std::filesystem::path file;
  // Declared after `file`, which its construction reads, and before the transaction and the
  // statements. Members are destroyed in reverse order, so statements and transaction end while
  // the connection is still open.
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

// Defaulted here and not in the class, because destroying or replacing the unique_ptr needs the
// complete Impl.
MatchArchive::~MatchArchive() = default;
MatchArchive::MatchArchive(MatchArchive&&) noexcept = default;
MatchArchive& MatchArchive::operator=(MatchArchive&&) noexcept = default;

const std::filesystem::path& MatchArchive::file() const { return impl_->file; }

bool MatchArchive::created() const { return impl_->created; }

std::string MatchArchive::location() const { return impl_->file.string(); }

MergeCounts MatchArchive::merge(const PlayerSighting& sighting, const json::value& history,
                                const HistoryKind& kind) {
  const json::array* matches = history_matches(history);
  // An answer without a list of matches leaves the archive untouched, the player included, and
  // counts nothing.
  if (matches == nullptr) return {};
  // Checked before anything is written, so an answer that is too long is refused whole and not
  // cut.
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
    // Lives inside the try block, so on an error its destructor has already rolled back when the
    // handler runs its checkpoint.
    Transaction transaction(impl_->connection);
    counts = merge_in(*impl_, sighting, *matches, kind);
    transaction.commit();
  } catch (...) {
    impl_->connection.checkpoint();
    throw;
  }
  impl_->connection.checkpoint();
  return counts;
}

// Runs settle_in in a transaction of its own, for a player who is to be settled without a merge.
// The key is returned only after the commit, so it names a player the file really holds.
std::string MatchArchive::settle_player(const PlayerSighting& sighting) {
  Transaction transaction(impl_->connection);
  std::string key = settle_in(*impl_, sighting, std::nullopt, std::nullopt);
  transaction.commit();
  return key;
}

// An alias wins over a key. Without one the key is compared with ASCII case ignored, and several
// players may match. The comparison in ORDER BY is 1 for a key equal under the column's own
// collation and 0 for the others, so DESC puts that one first, and text_of reads only the first
// row.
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

// Latest gap first. The after_ms of a result is what narrow_gap finds the row by, so callers hand
// the gap back as they got it.
std::vector<HistoryGap> MatchArchive::gaps(std::string_view player, const HistoryKind& kind) const {
  Query query(impl_->connection,
              impl_->statement("SELECT after_ms, before_ms FROM gaps WHERE player = ?1 "
                               "AND title = ?2 AND mode_type = ?3 ORDER BY after_ms DESC"));
  query.bind(1, player).bind(2, kind.title).bind(3, kind.mode_type);
  std::vector<HistoryGap> gaps;
  while (query.step()) gaps.push_back(HistoryGap{query.integer(0), query.integer(1)});
  return gaps;
}

// With `before_ms` the later edge of the gap is set to that time; without it the gap is removed as
// closed. A gap that is not stored matches no row, and nothing happens.
void MatchArchive::narrow_gap(std::string_view player, const HistoryKind& kind,
                              const HistoryGap& gap, std::optional<std::int64_t> before_ms) {
  Query query(impl_->connection,
              impl_->statement(before_ms ? "UPDATE gaps SET before_ms = ?3 WHERE player = ?1 "
                                           "AND after_ms = ?2 AND title = ?4 AND mode_type = ?5"
                                         : "DELETE FROM gaps WHERE player = ?1 AND after_ms = ?2 "
                                           "AND title = ?4 AND mode_type = ?5"));
  // The DELETE text has no ?3, but numbered parameters keep their places, so 4 and 5 mean title
  // and mode type in both statements.
  query.bind(1, player).bind(2, gap.after_ms).bind(4, kind.title).bind(5, kind.mode_type);
  if (before_ms) query.bind(3, *before_ms);
  query.step();
}

void MatchArchive::add_snapshot(std::string_view player, const HistoryKind& kind,
                                std::int64_t taken_at, const json::value& stats) {
  const json::object* data = answer_data(stats);
  // An answer without data leaves no snapshot, not even an empty row.
  if (data == nullptr) return;
  const json::value* lifetime = data->if_contains("lifetime");
  const json::value* properties = member_of(member_of(lifetime, "all"), "properties");
  const json::value* username = data->if_contains("username");
  std::string sql =
      "INSERT OR REPLACE INTO snapshots (player, taken_at, username, lifetime_json, title, "
      "mode_type";
  std::string values = "VALUES (?1, ?2, ?3, ?4, ?5, ?6";
  // Six fixed parameters come first, so the figures start at ?7: column i is bound at 7 + i in
  // both loops. A column added to kSnapshotColumns moves names, placeholders and values together.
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
  // A missing "lifetime" is stored as the JSON text null, so the column still parses when
  // snapshots() reads it.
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

// Calls `visit` for one row at a time while the statement is open, so a long history is never held
// in memory as a whole. The visitor must not start the same walk again on this archive, because
// both would step the one cached statement.
void MatchArchive::for_each_match(std::string_view player,
                                  const std::function<void(const ArchivedMatch&)>& visit) const {
  Query query(impl_->connection, impl_->statement("SELECT " + match_columns() +
                                                  " FROM matches WHERE player = ?1 "
                                                  "ORDER BY end_seconds DESC, match_id DESC, "
                                                  "title, mode_type"));
  query.bind(1, player);
  while (query.step()) visit(read_match_row(query));
}

// Sorted by player first, so the matches of one player come in one run, newest first within it.
// The same rule about nested walks applies.
void MatchArchive::for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const {
  Query query(impl_->connection,
              impl_->statement("SELECT " + match_columns() +
                               " FROM matches ORDER BY player, end_seconds DESC, match_id DESC,"
                               " title, mode_type"));
  while (query.step()) visit(read_match_row(query));
}

// A match id alone does not name a row: the same id may stand under several players, titles and
// mode types, so all four are compared.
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

// Returns nothing when the lobby is kept, otherwise the reason it is not. The answer is checked
// before the transaction begins, so a refused one changes at most the row that add_missing_lobby
// writes.
std::optional<std::string> MatchArchive::add_lobby(const HistoryKind& kind,
                                                   std::string_view match_id,
                                                   std::int64_t fetched_at,
                                                   const json::value& answer) {
  std::variant<Lobby, std::string> lobby = lobby_of_answer(answer, match_id);
  if (const std::string* reason = std::get_if<std::string>(&lobby)) {
    // A lobby already kept for this match survives a refused answer, since add_missing_lobby
    // updates only rows marked as missing. The reason is returned in both cases.
    add_missing_lobby(kind, match_id, fetched_at, *reason);
    return *reason;
  }
  const Lobby& kept = std::get<Lobby>(lobby);
  Transaction transaction(impl_->connection);
  const auto bind_match = [&](Query& query) {
    query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  };
  {
    // Players of an earlier fetch go first. If the old list had 150 players and the new one 100,
    // positions 100 to 149 would otherwise remain beside the new ones.
    Query clear(impl_->connection,
                impl_->statement("DELETE FROM lobby_players WHERE title = ?1 AND mode_type = ?2 "
                                 "AND match_id = ?3"));
    bind_match(clear);
    clear.step();
  }
  {
    // Replaces a row that only recorded a reason as well: missing becomes NULL, which is the mark
    // of a kept lobby in the queries below.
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
  // NULLIF turns the empty text, by which LobbyPlayer says that there is no team or name, into
  // NULL.
  std::string values = "VALUES (?1, ?2, ?3, ?4, NULLIF(?5, ''), NULLIF(?6, ''), ?7";
  // Seven fixed parameters come first, so the seven number columns take ?8 to ?14. The binding
  // loop below walks the same table in the same order and starts again at 8 for every player.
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
    // The index in the list is stored as the position, because rows have no order of their own;
    // lobby_players sorts by it to give the answer's order back.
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
  // Until here other connections see the former lobby, or none; the cleared players, the lobby row
  // and the new players appear in one step.
  transaction.commit();
  return std::nullopt;
}

// Records why a match has no lobby, so that the reason can be looked up later. The WHERE of the
// upsert holds it to rows that are themselves marked missing: a second reason replaces the first,
// with its time, but a kept lobby is never turned into a missing one.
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

// A row that only holds a reason does not count as a lobby; missing_lobby answers for those.
bool MatchArchive::has_lobby(const HistoryKind& kind, std::string_view match_id) const {
  Query query(impl_->connection,
              impl_->statement("SELECT 1 FROM lobbies WHERE title = ?1 AND mode_type = ?2 "
                               "AND match_id = ?3 AND missing IS NULL"));
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  return query.step();
}

// Empty in two cases that has_lobby tells apart: the lobby is kept, or nothing was ever recorded
// for the match.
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

// The query text and the walk over its rows come from shared helpers; `visit` runs while the
// statement is open, as in for_each_match.
void MatchArchive::for_each_lobby(std::string_view player, const LobbyVisit& visit) const {
  Query query(impl_->connection, impl_->statement(lobbies_of_player_sql()));
  query.bind(1, player);
  visit_lobbies(query, visit);
}

// Newest matches first, up to `limit`. Matches whose lobby is recorded as missing are listed too,
// because the subquery accepts only rows without a reason; a caller that does not want to ask
// again has to look at missing_lobby.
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
  // SQLite reads a negative LIMIT as no limit at all, and a large size_t would turn negative in
  // the cast. The clamp keeps it at 9223372036854775807 or below; a limit of 0 gives no ids.
  query.bind(4, static_cast<std::int64_t>(
                    std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max())));
  std::vector<std::string> ids;
  while (query.step()) ids.push_back(query.text(0));
  return ids;
}

// Counts kept lobbies only, once per match however many players of the archive took part in it.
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

// Adds up all titles and mode types of the player; the overload below counts a single one. An
// unknown player gives 0, since count(*) returns a row even when nothing matches.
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

// Counts rows, not distinct matches: a match that two archived players shared is counted once for
// each.
std::int64_t MatchArchive::count() const {
  return impl_->connection.integer_of("SELECT count(*) FROM matches");
}

}  // namespace velmora::tool
