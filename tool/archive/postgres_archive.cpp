/*
 * Keeps players, matches, snapshots, gaps and lobbies in PostgreSQL tables. Impl owns the
 * connection and implements the row operations that the merge and settle code calls back, while
 * the public methods bind their values to SQL of their own. Opening for writing creates the tables
 * under a lock if they are missing; opening for reading writes nothing that lasts. Merging a page,
 * settling a player and storing a lobby with its players each run in a serializable transaction
 * that is repeated after a lost race, so their work must have no effect outside the database.
 */
#include "tool/archive/postgres_archive.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <variant>

#include "tool/archive/archive_merge.hpp"
#include "tool/archive/archive_schema.hpp"
#include "tool/archive/lobby_columns.hpp"
#include "tool/archive/match_rows.hpp"
#include "tool/archive/postgres.hpp"
#include "velmora/json.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using postgres::Connection;
using postgres::Query;
using postgres::ServerError;
using postgres::Transaction;

// The key of the advisory lock under which a first run makes the tables: the
// ASCII bytes "VLMR", as the SQLite file's application id.
constexpr std::int64_t kSchemaLock = 0x564C4D52;

// Text sorts by bytes, as in the SQLite file: ORDER BY and the report see
// the same order whatever locale the server has.
std::string text_type() { return "TEXT COLLATE \"C\""; }

// Each column brings its own leading comma, so the list goes right after another column and may be
// empty.
std::string number_columns(const auto& list) {
  std::string text;
  for (const auto& number : list) text += std::string(", ") + number.column + " DOUBLE PRECISION";
  return text;
}

// The tables of the SQLite file's schema, in PostgreSQL's words: keys and
// columns alike, aliases unique in any ASCII letter case (lower() of the C
// collation folds ASCII only, as SQLite's NOCASE), a renamed player key
// carrying its rows along.
std::string schema_sql() {
  // The player column is the same in four tables. Its cascades let a change of players.player
  // rename the rows there, and a deleted player take them along.
  const std::string text = text_type();
  const std::string player_key =
      " player " + text +
      " NOT NULL REFERENCES players (player) ON UPDATE CASCADE ON DELETE CASCADE";
  // A table has to exist before another refers to it: players comes before matches, and lobbies
  // before lobby_players. The version row is inserted with the tables, in one transaction, so no
  // other connection sees an archive without it.
  return "CREATE TABLE velmora_archive (version INTEGER NOT NULL);"
         "CREATE TABLE players (player " +
         text + " PRIMARY KEY, account_id " + text + ", request_name TEXT);" +
         "CREATE UNIQUE INDEX players_by_account ON players (account_id)"
         " WHERE account_id IS NOT NULL;"
         "CREATE TABLE matches (" +
         player_key + ", match_id " + text +
         " NOT NULL, start_seconds BIGINT NOT NULL, end_seconds BIGINT NOT NULL,"
         " mode TEXT, map TEXT, result TEXT" +
         number_columns(kNumberColumns) + ", weapons TEXT, title " + text +
         " NOT NULL, mode_type " + text +
         " NOT NULL, team_count DOUBLE PRECISION, match_json TEXT NOT NULL,"
         " PRIMARY KEY (player, title, mode_type, match_id));"
         "CREATE INDEX matches_by_history ON matches (player, title, mode_type, end_seconds);"
         "CREATE TABLE aliases (alias " +
         text + " NOT NULL," + player_key + ");" +
         "CREATE UNIQUE INDEX aliases_in_any_case ON aliases (lower(alias));"
         "CREATE TABLE snapshots (" +
         player_key + ", taken_at BIGINT NOT NULL, username TEXT" +
         number_columns(kSnapshotColumns) + ", title " + text + " NOT NULL, mode_type " + text +
         " NOT NULL, lifetime_json TEXT NOT NULL,"
         " PRIMARY KEY (player, title, mode_type, taken_at));"
         "CREATE TABLE gaps (" +
         player_key + ", title " + text + " NOT NULL, mode_type " + text +
         " NOT NULL, after_ms BIGINT NOT NULL, before_ms BIGINT NOT NULL,"
         " PRIMARY KEY (player, title, mode_type, after_ms));"
         "CREATE TABLE lobbies (title " +
         text + " NOT NULL, mode_type " + text + " NOT NULL, match_id " + text +
         " NOT NULL, fetched_at BIGINT NOT NULL, missing TEXT, answer_json TEXT,"
         " PRIMARY KEY (title, mode_type, match_id));"
         "CREATE TABLE lobby_players (title " +
         text + " NOT NULL, mode_type " + text + " NOT NULL, match_id " + text +
         " NOT NULL, position BIGINT NOT NULL, team TEXT, username TEXT, account_id " + text +
         number_columns(kLobbyNumberColumns) +
         ", PRIMARY KEY (title, mode_type, match_id, position),"
         " FOREIGN KEY (title, mode_type, match_id) REFERENCES lobbies (title, mode_type, match_id)"
         " ON DELETE CASCADE);"
         "CREATE INDEX lobby_players_by_account ON lobby_players (account_id)"
         " WHERE account_id IS NOT NULL;"
         "INSERT INTO velmora_archive (version) VALUES (" +
         std::to_string(PostgresArchive::kSchemaVersion) + ");";
}

// Gives nothing for NaN and infinities as well as for a value that is no number, so the column
// becomes NULL.
std::optional<double> finite_number(const json::value* value) {
  const std::optional<double> number = velmora::number_of(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

// A pause before the next attempt of a transaction that lost a race: longer
// with each attempt, and random so that two runs do not meet again.
void back_off(int attempt) {
  thread_local std::minstd_rand dice(std::random_device{}());
  // The longest pause is 10 ms after attempt 1, 20 after 2, 160 after 5 and 200 from attempt 6 on,
  // where 320 is cut. Limiting the shift to 6 keeps it from overflowing after many attempts.
  const int most = std::min(5 * (1 << std::min(attempt, 6)), 200);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(std::uniform_int_distribution<int>(1, most)(dice)));
}

}  // namespace

// The overrides open no transaction themselves; they belong inside in_transaction, so that what
// one of them reads still holds when the next one writes.
struct PostgresArchive::Impl : ArchiveRows {
  Impl(std::string uri, bool writes) : connection(std::move(uri)) {
    if (writes) {
      set_up_schema();
    } else {
      open_for_reading();
    }
  }

  // Ends the transaction of a reader's empty schema while the connection is still open, since its
  // rollback is sent over it.
  ~Impl() override { held_schema.reset(); }

  std::string location() const override { return connection.shown_uri(); }

  // No row and a NULL in the row both give nothing. `second` is bound only when it is not empty,
  // so a statement with one parameter can leave it out.
  std::optional<std::string> text_of(std::string_view sql, std::string_view first,
                                     std::string_view second = {}) const {
    Query query(connection, sql);
    query.bind(1, first);
    if (!second.empty()) query.bind(2, second);
    if (!query.step() || query.is_null(0)) return std::nullopt;
    return query.text(0);
  }

  // A NULL, such as max() over no rows, reads as 0, like a missing row.
  std::int64_t integer_of(std::string_view sql) const {
    Query query(connection, sql);
    return query.step() ? query.integer(0) : 0;
  }

  // For statements without rows: the result of step() says nothing here, and a failure leaves as
  // an exception.
  void run(std::string_view sql, std::string_view first, std::string_view second = {}) {
    Query query(connection, sql);
    query.bind(1, first);
    if (!second.empty()) query.bind(2, second);
    query.step();
  }

  // to_regclass gives NULL for an unknown name where a plain query of the table would fail, and a
  // failed statement would spoil the transaction around it. A boolean arrives as the text "t" or
  // "f".
  bool has_table(std::string_view name) const {
    Query query(connection, "SELECT to_regclass(?1) IS NOT NULL");
    query.bind(1, name);
    return query.step() && query.text(0) == "t";
  }

  // Throws unless the database holds this tool's tables of a known version,
  // or none of the tables an archive would make.
  bool check_identity() const {
    if (has_table("velmora_archive")) {
      const std::int64_t version = integer_of("SELECT max(version) FROM velmora_archive");
      // An equal or lower version passes; a higher one is refused before any of its tables is read
      // or written.
      if (version > kSchemaVersion) {
        throw ArchiveError("match archive " + location() + ": made by a newer version (schema " +
                           std::to_string(version) + "; this one reads up to " +
                           std::to_string(kSchemaVersion) + ")");
      }
      return true;
    }
    // Reached only without a version table, so a table of one of these names was not made by
    // schema_sql, and creating the archive would collide with it.
    for (const char* table : {"players", "matches", "aliases", "snapshots", "gaps", "lobbies"}) {
      if (has_table(table)) {
        throw ArchiveError("match archive " + location() + ": the database has a table \"" + table +
                           "\" of something else, not a match archive");
      }
    }
    return false;
  }

  // The tables, made by the first run: the advisory lock, taken before the
  // transaction sees the database, makes a second first run wait and then
  // find them.
  void set_up_schema() {
    // The lock belongs to the session, not to a transaction, so it outlasts the commit below and
    // is released by hand. If something throws in between, the constructor fails, the connection
    // closes and the server drops the lock.
    Query lock(connection, "SELECT pg_advisory_lock(?1)");
    lock.bind(1, kSchemaLock);
    lock.step();
    {
      // The block ends the transaction before the unlock, so a waiting run begins its own after
      // the tables are committed and finds them.
      Transaction transaction(connection);
      if (!check_identity()) {
        connection.execute(schema_sql());
        // Set before the commit, which is harmless: if the commit throws, there is no object left
        // to ask.
        created = true;
      }
      transaction.commit();
    }
    Query unlock(connection, "SELECT pg_advisory_unlock(?1)");
    unlock.bind(1, kSchemaLock);
    unlock.step();
  }

  void open_for_reading() {
    if (check_identity()) {
      // From here on the server itself rejects writes in this session, whichever method sends
      // them.
      connection.execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
      return;
    }
    // An empty database reads as an empty archive; nothing of it is kept.
    held_schema.emplace(connection);
    // The tables exist only inside the transaction that held_schema keeps open, so this connection
    // can query them and others do not see them. It ends in a rollback.
    connection.execute(schema_sql());
  }

  // Runs `work` in a transaction of its own, again when it lost a race with
  // another run.
  template <typename Work>
  auto in_transaction(Work&& work) {
    // The deadline is looked at only after a failure, so `work` runs at least once, and an attempt
    // under way is not cut short.
    const auto give_up = std::chrono::steady_clock::now() + kRetryWindow;
    for (int attempt = 1;; ++attempt) {
      try {
        // The commit is inside the try because the server may report a serialization failure only
        // then. Leaving the block destroys the transaction, so its rollback is done before the
        // pause and holds up no other run.
        Transaction transaction(connection);
        auto result = work();
        transaction.commit();
        return result;
      } catch (const ServerError& error) {
        // Errors of other kinds, and an ArchiveError without an SQLSTATE, pass straight to the
        // caller.
        if (!error.retryable() || std::chrono::steady_clock::now() >= give_up) throw;
      }
      back_off(attempt);
    }
  }

  std::optional<std::string> player_of_account(const std::string& account) override {
    return text_of("SELECT player FROM players WHERE account_id = ?1", account);
  }
  std::optional<std::string> player_of_alias(const std::string& alias) override {
    // Both sides are folded by lower(), which is the expression the unique index on aliases is
    // built on.
    return text_of("SELECT player FROM aliases WHERE lower(alias) = lower(?1)", alias);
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
    // Only players is updated here; ON UPDATE CASCADE carries the new key into matches, aliases,
    // snapshots and gaps.
    run("UPDATE players SET player = ?2 WHERE player = ?1", player, renamed);
  }
  void set_account(const std::string& player, const std::string& account) override {
    // The condition on NULL makes this a first-time assignment: an account already recorded for
    // the player stays.
    run("UPDATE players SET account_id = ?2 WHERE player = ?1 AND account_id IS NULL", player,
        account);
  }
  void set_request_name(const std::string& player, const std::string& name) override {
    run("UPDATE players SET request_name = ?2 WHERE player = ?1", player, name);
  }
  void add_alias(const std::string& alias, const std::string& player) override {
    // An alias that exists in any letter case keeps the player it has, and the statement still
    // succeeds.
    run("INSERT INTO aliases (alias, player) VALUES (?1, ?2) ON CONFLICT DO NOTHING", alias,
        player);
  }
  std::optional<std::int64_t> newest_end_ms(const std::string& player,
                                            const HistoryKind& kind) override {
    return end_ms("max", player, kind);
  }
  bool add_match(const ArchivedMatch& row, const std::string& json) override {
    Query insert(connection, insert_match_sql());
    bind_match_row(insert, row, json);
    insert.step();
    // The row count is what tells a new match from one the insert left alone: no row changed gives
    // false.
    return insert.changes() > 0;
  }
  void update_match(const ArchivedMatch& row, const std::string& json) override {
    Query update(connection, update_match_sql());
    bind_match_row(update, row, json);
    update.step();
  }
  void widen_gap(const std::string& player, const HistoryKind& kind,
                 const HistoryGap& gap) override {
    // A gap is known by its lower end. If one from 1000 to 5000 is stored, a new one from 1000 to
    // 3000 changes nothing, and one from 1000 to 8000 moves its upper end to 8000.
    Query query(connection,
                "INSERT INTO gaps (player, title, mode_type, after_ms, before_ms) "
                "VALUES (?1, ?4, ?5, ?2, ?3) ON CONFLICT (player, title, mode_type, after_ms) "
                "DO UPDATE SET before_ms = greatest(gaps.before_ms, excluded.before_ms)");
    query.bind(1, player).bind(2, gap.after_ms).bind(3, gap.before_ms);
    query.bind(4, kind.title).bind(5, kind.mode_type);
    query.step();
  }

  // `aggregate` becomes part of the SQL text, so it must be a fixed word of this code; the callers
  // pass "min" or "max".
  std::optional<std::int64_t> end_ms(std::string_view aggregate, std::string_view player,
                                     const HistoryKind& kind) const {
    Query query(connection, "SELECT " + std::string(aggregate) +
                                "(end_seconds) FROM matches WHERE player = ?1 AND title = ?4 AND "
                                "mode_type = ?5 AND end_seconds BETWEEN ?2 AND ?3");
    // Both limits are included, and a match whose end lies outside them is ignored. With no match
    // left the aggregate is a single NULL row, which gives nothing.
    query.bind(1, player).bind(2, kFirstMatchSecond).bind(3, kLastMatchSecond);
    query.bind(4, kind.title).bind(5, kind.mode_type);
    if (!query.step() || query.is_null(0)) return std::nullopt;
    // The column holds whole seconds and callers expect milliseconds: 1600 becomes 1600000.
    return query.integer(0) * 1000;
  }

  Connection connection;
  bool created = false;
  // Engaged only when a reader found no archive. It refers to `connection` and is declared after
  // it, so it is also destroyed before it.
  std::optional<Transaction> held_schema;
};

PostgresArchive::PostgresArchive(std::string uri)
    : impl_(std::make_unique<Impl>(std::move(uri), true)) {}

PostgresArchive::PostgresArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PostgresArchive PostgresArchive::open_for_reading(std::string uri) {
  return PostgresArchive(std::make_unique<Impl>(std::move(uri), false));
}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
PostgresArchive::~PostgresArchive() = default;
PostgresArchive::PostgresArchive(PostgresArchive&&) noexcept = default;
PostgresArchive& PostgresArchive::operator=(PostgresArchive&&) noexcept = default;

std::string PostgresArchive::location() const { return impl_->location(); }

bool PostgresArchive::created() const { return impl_->created; }

MergeCounts PostgresArchive::merge(const PlayerSighting& sighting, const json::value& history,
                                   const HistoryKind& kind) {
  // An answer without a match list counts as nothing merged and costs no transaction.
  const json::array* matches = history_matches(history);
  if (matches == nullptr) return {};
  // Tested before the transaction starts, so an oversized answer leaves every row as it was.
  if (matches->size() > kMaxMatchesPerMerge) {
    throw ArchiveError("match archive " + location() + ": the answer holds " +
                       std::to_string(matches->size()) + " matches, more than the " +
                       std::to_string(kMaxMatchesPerMerge) +
                       " a page of match history can hold; none of them is archived");
  }
  // The whole page is one transaction: either all its rows are stored or none. After a lost race
  // the page is merged afresh, and the counts are those of the attempt that committed.
  return impl_->in_transaction([&] { return merge_in(*impl_, sighting, *matches, kind); });
}

std::string PostgresArchive::settle_player(const PlayerSighting& sighting) {
  // The choice of the key and the rows that record it stand or fall together, and a race over the
  // same new player is run again.
  return impl_->in_transaction(
      [&] { return settle_in(*impl_, sighting, std::nullopt, std::nullopt); });
}

std::optional<std::string> PostgresArchive::find_player(std::string_view name) const {
  // Aliases come first, so a name the archive has linked to a player leads to that player's key,
  // even if another key is spelled like it.
  if (auto key =
          impl_->text_of("SELECT player FROM aliases WHERE lower(alias) = lower(?1)", name)) {
    return key;
  }
  // True sorts above false, so the exact spelling wins. With the keys "Falcon#1" and "falcon#1",
  // asking for "falcon#1" finds that one, while "FALCON#1" matches neither exactly and takes the
  // first in byte order, "Falcon#1".
  return impl_->text_of(
      "SELECT player FROM players WHERE lower(player) = lower(?1) ORDER BY player = ?1 DESC,"
      " player LIMIT 1",
      name);
}

std::optional<std::string> PostgresArchive::request_name(std::string_view player) const {
  // An unknown player and one without a recorded request name both give nothing.
  return impl_->text_of("SELECT request_name FROM players WHERE player = ?1", player);
}

std::optional<std::string> PostgresArchive::account_id(std::string_view player) const {
  return impl_->text_of("SELECT account_id FROM players WHERE player = ?1", player);
}

std::vector<std::string> PostgresArchive::aliases(std::string_view player) const {
  Query query(impl_->connection, "SELECT alias FROM aliases WHERE player = ?1 ORDER BY alias");
  query.bind(1, player);
  std::vector<std::string> names;
  while (query.step()) names.push_back(query.text(0));
  return names;
}

std::optional<std::int64_t> PostgresArchive::oldest_end_ms(std::string_view player,
                                                           const HistoryKind& kind) const {
  return impl_->end_ms("min", player, kind);
}

std::optional<std::int64_t> PostgresArchive::newest_end_ms(std::string_view player,
                                                           const HistoryKind& kind) const {
  return impl_->end_ms("max", player, kind);
}

std::vector<HistoryGap> PostgresArchive::gaps(std::string_view player,
                                              const HistoryKind& kind) const {
  // The gap with the latest start comes first.
  Query query(impl_->connection,
              "SELECT after_ms, before_ms FROM gaps WHERE player = ?1 AND title = ?2 AND "
              "mode_type = ?3 ORDER BY after_ms DESC");
  query.bind(1, player).bind(2, kind.title).bind(3, kind.mode_type);
  std::vector<HistoryGap> gaps;
  while (query.step()) gaps.push_back(HistoryGap{query.integer(0), query.integer(1)});
  return gaps;
}

void PostgresArchive::narrow_gap(std::string_view player, const HistoryKind& kind,
                                 const HistoryGap& gap, std::optional<std::int64_t> before_ms) {
  // With `before_ms` the gap keeps its lower end and gets a new upper one; without it the gap is
  // removed. Both look the gap up by its lower end alone, so gap.before_ms plays no part.
  Query query(impl_->connection,
              before_ms ? "UPDATE gaps SET before_ms = ?3 WHERE player = ?1 AND after_ms = ?2 AND "
                          "title = ?4 AND mode_type = ?5"
                        : "DELETE FROM gaps WHERE player = ?1 AND after_ms = ?2 AND title = ?4 "
                          "AND mode_type = ?5");
  query.bind(1, player).bind(2, gap.after_ms).bind(4, kind.title).bind(5, kind.mode_type);
  // The DELETE has no ?3. Query sends the hole as a NULL with a type, so the other parameters can
  // keep the same numbers in both statements.
  if (before_ms) query.bind(3, *before_ms);
  query.step();
}

void PostgresArchive::add_snapshot(std::string_view player, const HistoryKind& kind,
                                   std::int64_t taken_at, const json::value& stats) {
  // An answer without data adds no snapshot, not even an empty one.
  const json::object* data = answer_data(stats);
  if (data == nullptr) return;
  const json::value* lifetime = data->if_contains("lifetime");
  const json::value* properties = member_of(member_of(lifetime, "all"), "properties");
  const json::value* username = data->if_contains("username");
  std::string sql =
      "INSERT INTO snapshots (player, taken_at, username, lifetime_json, title, mode_type";
  std::string values = "VALUES (?1, ?2, ?3, ?4, ?5, ?6";
  std::string replaced = "username = excluded.username, lifetime_json = excluded.lifetime_json";
  // The first six parameters are the fixed columns, so the figure at index i is parameter 7 + i.
  // The loop that builds the SQL and the one that binds the values must walk the columns in the
  // same order.
  constexpr std::size_t kFirstNumber = 7;
  for (std::size_t i = 0; i < kSnapshotColumns.size(); ++i) {
    const std::string column = kSnapshotColumns[i].column;
    sql += ", " + column;
    values += ", ?" + std::to_string(kFirstNumber + i);
    replaced += ", " + column + " = excluded." + column;
  }
  // A second snapshot of the same player, title, mode type and time replaces the first, figures
  // included, so saving an answer twice leaves one row.
  Query query(impl_->connection, sql + ") " + values +
                                     ") ON CONFLICT (player, title, mode_type, taken_at) "
                                     "DO UPDATE SET " +
                                     replaced);
  query.bind(1, player).bind(2, taken_at);
  if (username != nullptr && username->is_string()) {
    query.bind(3, std::string_view(username->get_string()));
  } else {
    query.bind_null(3);
  }
  // The column is NOT NULL, so an answer without lifetime figures is stored as the JSON text null.
  query.bind(4, lifetime != nullptr ? json::serialize(*lifetime) : std::string("null"));
  query.bind(5, kind.title).bind(6, kind.mode_type);
  for (std::size_t i = 0; i < kSnapshotColumns.size(); ++i) {
    query.bind(static_cast<int>(kFirstNumber + i),
               finite_number(member_of(properties, kSnapshotColumns[i].key)));
  }
  query.step();
}

std::vector<LifetimeSnapshot> PostgresArchive::snapshots(std::string_view player) const {
  Query query(impl_->connection,
              "SELECT taken_at, username, lifetime_json, title, mode_type FROM snapshots "
              "WHERE player = ?1 ORDER BY taken_at, title, mode_type");
  query.bind(1, player);
  std::vector<LifetimeSnapshot> snapshots;
  while (query.step()) {
    LifetimeSnapshot snapshot;
    snapshot.taken_at = query.integer(0);
    // A username stored as NULL comes back as an empty text.
    snapshot.username = query.text(1);
    // A text that does not parse costs only its own figures; the snapshot is still returned with
    // its time, name, title and mode type.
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

void PostgresArchive::for_each_match(std::string_view player,
                                     const std::function<void(const ArchivedMatch&)>& visit) const {
  // Newest match first; the match id, title and mode type settle ties, so the order is the same on
  // each call. libpq holds the complete result before the first visit, so `visit` may send queries
  // of its own on this connection.
  Query query(impl_->connection, "SELECT " + match_columns() +
                                     " FROM matches WHERE player = ?1 ORDER BY end_seconds DESC,"
                                     " match_id DESC, title, mode_type");
  query.bind(1, player);
  while (query.step()) visit(read_match_row(query));
}

void PostgresArchive::for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const {
  // Sorting by player first keeps the matches of one player together, so a visitor can handle them
  // as a group.
  Query query(impl_->connection, "SELECT " + match_columns() +
                                     " FROM matches ORDER BY player, end_seconds DESC,"
                                     " match_id DESC, title, mode_type");
  while (query.step()) visit(read_match_row(query));
}

std::optional<std::string> PostgresArchive::match_json(std::string_view player,
                                                       std::string_view match_id,
                                                       const HistoryKind& kind) const {
  // These four columns are the primary key of matches, so there is at most one row; the text is
  // returned as stored, without being parsed.
  Query query(impl_->connection,
              "SELECT match_json FROM matches WHERE player = ?1 AND match_id = ?2 AND title = ?3 "
              "AND mode_type = ?4");
  query.bind(1, player).bind(2, match_id).bind(3, kind.title).bind(4, kind.mode_type);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

std::optional<std::string> PostgresArchive::add_lobby(const HistoryKind& kind,
                                                      std::string_view match_id,
                                                      std::int64_t fetched_at,
                                                      const json::value& answer) {
  std::variant<Lobby, std::string> lobby = lobby_of_answer(answer, match_id);
  // An answer that gives no lobby is still recorded, as missing with its reason, and the reason is
  // returned. A lobby that was stored returns nothing.
  if (const std::string* reason = std::get_if<std::string>(&lobby)) {
    add_missing_lobby(kind, match_id, fetched_at, *reason);
    return *reason;
  }
  const Lobby& kept = std::get<Lobby>(lobby);
  std::string sql =
      "INSERT INTO lobby_players (title, mode_type, match_id, position, team, username, "
      "account_id";
  // NULLIF stores an empty team or username as NULL. The number columns follow from ?8 on, in the
  // order of kLobbyNumberColumns, and the texts are built once, outside the part that may be
  // repeated.
  std::string values = "VALUES (?1, ?2, ?3, ?4, NULLIF(?5, ''), NULLIF(?6, ''), ?7";
  constexpr int kFirstNumber = 8;
  int parameter = kFirstNumber;
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    sql += std::string(", ") + number.column;
    values += ", ?" + std::to_string(parameter++);
  }
  const std::string insert = sql + ") " + values + ")";
  const Connection& connection = impl_->connection;
  return impl_->in_transaction([&]() -> std::optional<std::string> {
    const auto bind_match = [&](Query& query) {
      query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
    };
    // A lobby recorded as missing earlier becomes a kept one here: `missing` is cleared and the
    // answer takes its place.
    Query lobby_row(connection,
                    "INSERT INTO lobbies (title, mode_type, match_id, fetched_at, missing,"
                    " answer_json) VALUES (?1, ?2, ?3, ?4, NULL, ?5) ON CONFLICT (title,"
                    " mode_type, match_id) DO UPDATE SET fetched_at = excluded.fetched_at,"
                    " missing = NULL, answer_json = excluded.answer_json");
    bind_match(lobby_row);
    lobby_row.bind(4, fetched_at).bind(5, kept.answer_json);
    lobby_row.step();
    // The upsert above keeps the lobby row, so no cascade removes its old players. Without this
    // delete, storing a lobby again would collide with them on position, and a shorter list would
    // leave some behind.
    Query clear(connection,
                "DELETE FROM lobby_players WHERE title = ?1 AND mode_type = ?2 AND match_id = ?3");
    bind_match(clear);
    clear.step();
    for (std::size_t position = 0; position < kept.players.size(); ++position) {
      const LobbyPlayer& player = kept.players[position];
      // A Query is sent once, so each player needs a new one; the SQL text is shared.
      Query row(connection, insert);
      bind_match(row);
      // The position counts from 0 in the order of the answer. It is part of the key, so two
      // players with the same name, or with none, can stand in one lobby.
      row.bind(4, static_cast<std::int64_t>(position)).bind(5, player.team);
      row.bind(6, player.username);
      if (player.account_id) {
        row.bind(7, *player.account_id);
      } else {
        row.bind_null(7);
      }
      // Starts again at 8 for each player and must step through the columns just as the SQL was
      // built.
      int number_parameter = kFirstNumber;
      for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
        row.bind(number_parameter++, player.*number.member);
      }
      row.step();
    }
    return std::nullopt;
  });
}

void PostgresArchive::add_missing_lobby(const HistoryKind& kind, std::string_view match_id,
                                        std::int64_t fetched_at, std::string_view reason) {
  // The final condition protects a lobby that is already stored: a later failed fetch changes
  // neither its time nor its state. Where the lobby is recorded as missing, the newer time and
  // reason replace the old ones.
  Query query(impl_->connection,
              "INSERT INTO lobbies (title, mode_type, match_id, fetched_at, missing) VALUES (?1,"
              " ?2, ?3, ?4, ?5) ON CONFLICT (title, mode_type, match_id) DO UPDATE SET"
              " fetched_at = excluded.fetched_at, missing = excluded.missing"
              " WHERE lobbies.missing IS NOT NULL");
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  query.bind(4, fetched_at).bind(5, reason);
  query.step();
}

// A row alone is not enough, since missing lobbies have one too; only a NULL in `missing` marks a
// stored answer.
bool PostgresArchive::has_lobby(const HistoryKind& kind, std::string_view match_id) const {
  Query query(impl_->connection,
              "SELECT 1 FROM lobbies WHERE title = ?1 AND mode_type = ?2 AND match_id = ?3 AND "
              "missing IS NULL");
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  return query.step();
}

std::optional<std::string> PostgresArchive::missing_lobby(const HistoryKind& kind,
                                                          std::string_view match_id) const {
  // Nothing means either that the lobby is stored or that no fetch of it was recorded; has_lobby
  // tells these apart.
  Query query(impl_->connection,
              "SELECT missing FROM lobbies WHERE title = ?1 AND mode_type = ?2 AND match_id = ?3 "
              "AND missing IS NOT NULL");
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

std::vector<LobbyPlayer> PostgresArchive::lobby_players(const HistoryKind& kind,
                                                        std::string_view match_id) const {
  // Sorting by position gives the players back in the order in which add_lobby stored them.
  Query query(impl_->connection, "SELECT " + lobby_player_columns("") +
                                     " FROM lobby_players WHERE title = ?1 AND mode_type = ?2 AND"
                                     " match_id = ?3 ORDER BY position");
  query.bind(1, kind.title).bind(2, kind.mode_type).bind(3, match_id);
  std::vector<LobbyPlayer> players;
  while (query.step()) players.push_back(read_lobby_player(query, 0));
  return players;
}

void PostgresArchive::for_each_lobby(std::string_view player, const LobbyVisit& visit) const {
  Query query(impl_->connection, lobbies_of_player_sql());
  query.bind(1, player);
  visit_lobbies(query, visit);
}

std::vector<std::string> PostgresArchive::matches_without_lobby(std::string_view player,
                                                                const HistoryKind& kind,
                                                                std::size_t limit) const {
  // Only a stored lobby takes a match off this list. One recorded as missing is listed again, so a
  // caller that wants to skip it has to ask missing_lobby. The newest matches come first and are
  // the ones a small limit keeps.
  Query query(impl_->connection,
              "SELECT m.match_id FROM matches AS m WHERE m.player = ?1 AND m.title = ?2 AND "
              "m.mode_type = ?3 AND NOT EXISTS (SELECT 1 FROM lobbies AS l WHERE l.title = "
              "m.title AND l.mode_type = m.mode_type AND l.match_id = m.match_id AND "
              "l.missing IS NULL) ORDER BY m.end_seconds DESC, m.match_id DESC LIMIT ?4");
  query.bind(1, player).bind(2, kind.title).bind(3, kind.mode_type);
  // The largest size_t, a natural way to say "no limit", would turn negative as a 64-bit signed
  // number, and PostgreSQL rejects a negative LIMIT. It is cut to the largest positive value.
  query.bind(4, static_cast<std::int64_t>(
                    std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max())));
  std::vector<std::string> ids;
  while (query.step()) ids.push_back(query.text(0));
  return ids;
}

std::int64_t PostgresArchive::lobby_count() const {
  // Lobbies recorded as missing are not counted.
  return impl_->integer_of("SELECT count(*) FROM lobbies WHERE missing IS NULL");
}

std::vector<std::string> PostgresArchive::players() const {
  Query query(impl_->connection, "SELECT player FROM players ORDER BY player");
  std::vector<std::string> keys;
  while (query.step()) keys.push_back(query.text(0));
  return keys;
}

std::int64_t PostgresArchive::count(std::string_view player) const {
  Query query(impl_->connection, "SELECT count(*) FROM matches WHERE player = ?1");
  query.bind(1, player);
  // count(*) yields one row even when nothing matches, so the result of step() needs no test and
  // an unknown player counts 0.
  query.step();
  return query.integer(0);
}

std::int64_t PostgresArchive::count(std::string_view player, const HistoryKind& kind) const {
  // Counts within one title and mode type, where the overload above adds up all of a player's
  // matches.
  Query query(impl_->connection,
              "SELECT count(*) FROM matches WHERE player = ?1 AND title = ?2 AND mode_type = ?3");
  query.bind(1, player).bind(2, kind.title).bind(3, kind.mode_type);
  query.step();
  return query.integer(0);
}

std::int64_t PostgresArchive::count() const {
  return impl_->integer_of("SELECT count(*) FROM matches");
}

}  // namespace velmora::tool
