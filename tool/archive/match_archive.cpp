#include "tool/archive/match_archive.hpp"

#include <sqlite3.h>

#include <array>
#include <boost/json/serialize.hpp>
#include <system_error>
#include <utility>

#include "tool/archive/match_loadouts.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

// The player's numbers of a match: column, key in "playerStats", member.
struct NumberColumn {
  const char* column;
  const char* key;
  std::optional<double> ArchivedMatch::*member;
};

constexpr std::array<NumberColumn, 11> kNumbers{{
    {"kills", "kills", &ArchivedMatch::kills},
    {"deaths", "deaths", &ArchivedMatch::deaths},
    {"kd_ratio", "kdRatio", &ArchivedMatch::api_kd_ratio},
    {"score", "score", &ArchivedMatch::score},
    {"score_per_minute", "scorePerMinute", &ArchivedMatch::score_per_minute},
    {"accuracy", "accuracy", &ArchivedMatch::accuracy},
    {"damage_done", "damageDone", &ArchivedMatch::damage_done},
    {"damage_taken", "damageTaken", &ArchivedMatch::damage_taken},
    {"headshots", "headshots", &ArchivedMatch::headshots},
    {"assists", "assists", &ArchivedMatch::assists},
    {"time_played", "timePlayed", &ArchivedMatch::time_played},
}};

// The first four numbers are all that the first layout had.
constexpr std::size_t kVersionOneNumbers = 4;

std::string number_columns(std::string_view type, std::size_t count = kNumbers.size()) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += ", ";
    text += kNumbers[i].column;
    if (!type.empty()) text += " " + std::string(type);
  }
  return text;
}

// The current layout. Numbers are NUMERIC so that whole numbers stay integers
// for people who query the file; players is the parent of every match row, and
// a renamed key carries its matches along.
std::string schema_sql() {
  return "CREATE TABLE players (player TEXT PRIMARY KEY NOT NULL);"
         "CREATE TABLE matches ("
         " player TEXT NOT NULL REFERENCES players (player) ON UPDATE CASCADE,"
         " match_id TEXT NOT NULL, start_seconds INTEGER NOT NULL, end_seconds INTEGER NOT NULL,"
         " mode TEXT, map TEXT, result TEXT" +
         number_columns("NUMERIC") +
         ", match_json TEXT NOT NULL, PRIMARY KEY (player, match_id));"
         "CREATE INDEX matches_by_end ON matches (player, end_seconds);";
}

// Version 1 to 2: the parent table of players, the other seven numbers (taken
// from the archived JSON) and the index by end. SQLite cannot add a foreign key
// to a table, so the table is made anew.
std::string migration_from_version_one_sql() {
  std::string numbers;
  for (std::size_t i = kVersionOneNumbers; i < kNumbers.size(); ++i) {
    const std::string path = std::string("'$.playerStats.") + kNumbers[i].key + "'";
    numbers += ", CASE WHEN json_type(match_json, " + path +
               ") IN ('integer', 'real') THEN json_extract(match_json, " + path + ") END";
  }
  return "ALTER TABLE matches RENAME TO matches_v1;" + schema_sql() +
         "INSERT INTO players (player) SELECT DISTINCT player FROM matches_v1;"
         "INSERT INTO matches (player, match_id, start_seconds, end_seconds, mode, map, result" +
         number_columns("") +
         ", match_json) SELECT player, match_id, start_seconds, end_seconds, mode, map, result" +
         number_columns("", kVersionOneNumbers) + numbers +
         ", match_json FROM matches_v1;"
         "DROP TABLE matches_v1;";
}

// --- A small RAII layer over SQLite's C API. ---

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

class Connection {
 public:
  Connection(std::filesystem::path file, std::chrono::milliseconds busy_timeout)
      : file_(std::move(file)), busy_timeout_(busy_timeout) {
    sqlite3* raw = nullptr;
    const int code =
        sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(raw);  // also on failure: the handle then holds the error and must be closed
    check(code);
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), static_cast<int>(busy_timeout_.count()));
  }

  sqlite3* get() const { return db_.get(); }

  void execute(const std::string& sql) const {
    check(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr));
  }

  // Copies what the write-ahead log holds into the file and empties the log,
  // when no other process is reading or writing; otherwise leaves it for a
  // later one. Never waits and never fails: the log is as safe as the file.
  void checkpoint() const {
    sqlite3_busy_timeout(db_.get(), 0);
    sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_.get(), static_cast<int>(busy_timeout_.count()));
  }

  StatementHandle prepare(std::string_view sql) const {
    sqlite3_stmt* raw = nullptr;
    check(sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &raw, nullptr));
    return StatementHandle(raw);
  }

  // Throws ArchiveError for a result code that is an error.
  void check(int code) const {
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
    throw ArchiveError(describe(code));
  }

 private:
  std::string describe(int code) const {
    const int primary = code & 0xff;
    std::string reason;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
      reason = "the file is locked by another run of the tool (waited " +
               std::to_string(busy_timeout_.count()) + " ms); try again when it has finished";
    } else if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
      reason = "the file is not an intact SQLite database (" + std::string(sqlite3_errstr(code)) +
               "); move it away to start a new archive";
    } else if (primary == SQLITE_FULL) {
      reason = "the disk is full";
    } else {
      const char* message = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code);
      reason = message != nullptr ? message : sqlite3_errstr(code);
    }
    return "match archive " + file_.string() + ": " + reason;
  }

  std::filesystem::path file_;
  std::chrono::milliseconds busy_timeout_;
  DatabaseHandle db_;
};

// One use of a prepared statement: bind, step, and reset when done.
class Query {
 public:
  Query(const Connection& connection, sqlite3_stmt* statement)
      : connection_(connection), statement_(statement) {}
  ~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int index, std::string_view text) {
    connection_.check(sqlite3_bind_text(statement_, index, text.data(),
                                        static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Query& bind(int index, std::int64_t number) {
    connection_.check(sqlite3_bind_int64(statement_, index, number));
    return *this;
  }
  Query& bind(int index, const std::optional<double>& number) {
    connection_.check(number ? sqlite3_bind_double(statement_, index, *number)
                             : sqlite3_bind_null(statement_, index));
    return *this;
  }

  // True while there is a row to read.
  bool step() {
    const int code = sqlite3_step(statement_);
    connection_.check(code);
    return code == SQLITE_ROW;
  }

  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::optional<double> number(int column) const {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(statement_, column);
  }
  bool is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  const Connection& connection_;
  sqlite3_stmt* statement_;
};

// BEGIN IMMEDIATE takes the write lock at once, so a busy archive fails here
// (after the time-out) and not halfway through; the destructor rolls back
// whatever was not committed.
class Transaction {
 public:
  explicit Transaction(const Connection& connection) : connection_(connection) {
    connection_.execute("BEGIN IMMEDIATE");
  }
  ~Transaction() {
    if (!committed_) sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    connection_.execute("COMMIT");
    committed_ = true;
  }

 private:
  const Connection& connection_;
  bool committed_ = false;
};

// --- Reading a match out of the API's record. ---

// The whole epoch seconds of a number that is a match time (is_match_time; a
// real is cut to whole seconds), or nothing. A real is compared before the
// cast: NaN, infinities and reals beyond int64 have no integer to become.
std::optional<std::int64_t> match_time(const json::value& value) {
  if (const auto* number = value.if_int64()) {
    if (is_match_time(*number)) return *number;
  } else if (const auto* number = value.if_uint64()) {
    if (*number <= static_cast<std::uint64_t>(kLastMatchSecond) &&
        is_match_time(static_cast<std::int64_t>(*number))) {
      return static_cast<std::int64_t>(*number);
    }
  } else if (const auto* number = value.if_double()) {
    if (*number >= static_cast<double>(kFirstMatchSecond) &&
        *number < static_cast<double>(kLastMatchSecond) + 1) {
      return static_cast<std::int64_t>(*number);
    }
  }
  return std::nullopt;
}

std::optional<double> number_of(const json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* number = value->if_int64()) return static_cast<double>(*number);
  if (const auto* number = value->if_uint64()) return static_cast<double>(*number);
  if (const auto* number = value->if_double()) return *number;
  return std::nullopt;
}

std::string text_of(const json::value* value) {
  if (value == nullptr) return {};
  if (const auto* text = value->if_string()) return std::string(*text);
  return {};
}

std::optional<std::string> match_id_of(const json::object& match) {
  const json::value* id = match.if_contains("matchID");
  if (id == nullptr) return std::nullopt;
  if (const auto* text = id->if_string()) {
    if (text->empty()) return std::nullopt;
    return std::string(*text);
  }
  if (const auto* number = id->if_int64()) return std::to_string(*number);
  if (const auto* number = id->if_uint64()) return std::to_string(*number);
  return std::nullopt;
}

// The row of a match, or nothing when it cannot be archived.
std::optional<ArchivedMatch> row_of(std::string_view player, const json::value& element) {
  const json::object* match = element.if_object();
  if (match == nullptr) return std::nullopt;
  std::optional<std::string> id = match_id_of(*match);
  const json::value* start_value = match->if_contains("utcStartSeconds");
  const json::value* end_value = match->if_contains("utcEndSeconds");
  // A missing or textual end counts as the start; a number must be a time.
  if (end_value == nullptr || !end_value->is_number()) end_value = start_value;
  const std::optional<std::int64_t> start =
      start_value != nullptr ? match_time(*start_value) : std::nullopt;
  const std::optional<std::int64_t> end =
      end_value != nullptr ? match_time(*end_value) : std::nullopt;
  if (!id || !start || !end) return std::nullopt;
  ArchivedMatch row;
  row.player = std::string(player);
  row.match_id = std::move(*id);
  row.start_seconds = *start;
  row.end_seconds = *end;
  row.mode = text_of(match->if_contains("mode"));
  row.map = text_of(match->if_contains("map"));
  row.result = text_of(match->if_contains("result"));
  const json::value* stats = match->if_contains("playerStats");
  const json::object* numbers = stats != nullptr ? stats->if_object() : nullptr;
  if (numbers != nullptr) {
    for (const NumberColumn& number : kNumbers) {
      row.*number.member = number_of(numbers->if_contains(number.key));
    }
  }
  return row;
}

const json::array* matches_of(const json::value& history) {
  const json::object* record = history.if_object();
  const json::value* data = record != nullptr ? record->if_contains("data") : nullptr;
  const json::object* data_object = data != nullptr ? data->if_object() : nullptr;
  const json::value* matches =
      data_object != nullptr ? data_object->if_contains("matches") : nullptr;
  return matches != nullptr ? matches->if_array() : nullptr;
}

constexpr std::string_view kMatchColumns =
    "player, match_id, start_seconds, end_seconds, mode, map, result, kills, deaths, kd_ratio, "
    "score, score_per_minute, accuracy, damage_done, damage_taken, headshots, assists, "
    "time_played";

std::string insert_sql() {
  return "INSERT INTO matches (" + std::string(kMatchColumns) +
         ", match_json) VALUES (?1, ?2, ?3, ?4, NULLIF(?5, ''), NULLIF(?6, ''), NULLIF(?7, ''), "
         "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19) "
         "ON CONFLICT (player, match_id) DO NOTHING";
}

std::string update_sql() {
  std::string sql =
      "UPDATE matches SET start_seconds = ?3, end_seconds = ?4, mode = NULLIF(?5, ''), "
      "map = NULLIF(?6, ''), result = NULLIF(?7, '')";
  for (std::size_t i = 0; i < kNumbers.size(); ++i) {
    sql += ", " + std::string(kNumbers[i].column) + " = ?" + std::to_string(8 + i);
  }
  return sql + ", match_json = ?19 WHERE player = ?1 AND match_id = ?2";
}

std::string select_sql(bool one_player) {
  return "SELECT " + std::string(kMatchColumns) + ", match_json FROM matches" +
         (one_player ? " WHERE player = ?1" : "") +
         " ORDER BY player, end_seconds DESC, match_id DESC";
}

ArchivedMatch read_row(const Query& query) {
  ArchivedMatch row;
  row.player = query.text(0);
  row.match_id = query.text(1);
  row.start_seconds = query.integer(2);
  row.end_seconds = query.integer(3);
  row.mode = query.text(4);
  row.map = query.text(5);
  row.result = query.text(6);
  for (std::size_t i = 0; i < kNumbers.size(); ++i) {
    row.*kNumbers[i].member = query.number(static_cast<int>(7 + i));
  }
  row.weapons = match_weapons_of_json(query.text(static_cast<int>(7 + kNumbers.size())));
  return row;
}

}  // namespace

struct MatchArchive::Impl {
  Impl(std::filesystem::path path, std::chrono::milliseconds busy_timeout)
      : file(std::move(path)), connection(file, busy_timeout) {
    // Reads only: another program's database must be refused as it was. A
    // file that is no database fails here, by name.
    check_identity();
    // A match is about 5 KB of JSON: with pages of 16 KB a row seldom spills
    // onto overflow pages, which halves the cost of a merge. SQLite takes the
    // size only for a file without content and ignores it otherwise.
    connection.execute("PRAGMA page_size = 16384");
    connection.execute("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL never corrupts the file; at worst a power cut loses
    // the last commits, which a later fetch or backfill brings again.
    connection.execute("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
    if (schema_version() != kSchemaVersion || application_id() != kApplicationId) {
      set_up_schema();
    }
    insert = connection.prepare(insert_sql());
    update = connection.prepare(update_sql());
    add_player =
        connection.prepare("INSERT INTO players (player) VALUES (?1) ON CONFLICT DO NOTHING");
    other_spelling_query = connection.prepare(
        "SELECT player FROM players WHERE player = ?1 COLLATE NOCASE AND player <> ?1 LIMIT 1");
    rename_player = connection.prepare("UPDATE players SET player = ?1 WHERE player = ?2");
  }

  std::int64_t integer_of(const std::string& sql) const {
    const StatementHandle statement = connection.prepare(sql);
    Query query(connection, statement.get());
    query.step();
    return query.integer(0);
  }

  int schema_version() const { return static_cast<int>(integer_of("PRAGMA user_version")); }
  std::int64_t application_id() const { return integer_of("PRAGMA application_id"); }

  bool has_tables() const {
    return integer_of("SELECT count(*) FROM sqlite_schema WHERE type = 'table'") > 0;
  }

  // Whether the file has the tables of `version` (1 or 2), as far as every
  // version reads them.
  bool has_tables_of(int version) const {
    const bool matches = integer_of(
                             "SELECT count(*) FROM pragma_table_info('matches') WHERE name IN "
                             "('player', 'match_id', 'start_seconds', 'end_seconds', "
                             "'match_json')") == 5;
    return matches && (version == 1 || integer_of("SELECT count(*) FROM "
                                                  "pragma_table_info('players') WHERE name = "
                                                  "'player'") == 1);
  }

  // Throws ArchiveError unless the file is empty or an archive of this tool:
  // its application id, or none as versions before it wrote, with a schema
  // version this one knows and that version's tables. Reads only.
  void check_identity() const {
    const std::int64_t id = application_id();
    const int version = schema_version();
    if (version > kSchemaVersion && id == kApplicationId) {
      throw ArchiveError("match archive " + file.string() + ": made by a newer version (schema " +
                         std::to_string(version) + "; this one reads up to " +
                         std::to_string(kSchemaVersion) + ")");
    }
    const bool ours = (id == 0 || id == kApplicationId) && version >= 0 &&
                      version <= kSchemaVersion &&
                      (version == 0 ? !has_tables() : has_tables_of(version));
    if (!ours) {
      throw ArchiveError("match archive " + file.string() +
                         ": an SQLite database of something else, not a match archive");
    }
  }

  // Creates or migrates the schema and marks the file as an archive under the
  // write lock, looking again at the file there: another process may have
  // done it meanwhile.
  void set_up_schema() {
    Transaction transaction(connection);
    check_identity();
    const int version = schema_version();
    if (version == kSchemaVersion && application_id() == kApplicationId) return;
    if (version == 0) {
      connection.execute(schema_sql());
      created = true;
    } else if (version < kSchemaVersion) {
      connection.execute(migration_from_version_one_sql());
    }
    connection.execute("PRAGMA application_id = " + std::to_string(kApplicationId) +
                       "; PRAGMA user_version = " + std::to_string(kSchemaVersion));
    transaction.commit();
  }

  std::filesystem::path file;
  Connection connection;
  // Whether this open made the schema in a file without one.
  bool created = false;
  StatementHandle insert;
  StatementHandle update;
  StatementHandle add_player;
  StatementHandle other_spelling_query;
  StatementHandle rename_player;

  // One merge in its own transaction.
  MergeCounts merge_matches(std::string_view player, const json::array& matches);
};

MatchArchive::MatchArchive(std::filesystem::path file, std::chrono::milliseconds busy_timeout)
    : impl_(std::make_unique<Impl>(std::move(file), busy_timeout)) {}

MatchArchive::~MatchArchive() = default;
MatchArchive::MatchArchive(MatchArchive&&) noexcept = default;
MatchArchive& MatchArchive::operator=(MatchArchive&&) noexcept = default;

const std::filesystem::path& MatchArchive::file() const { return impl_->file; }

bool MatchArchive::created() const { return impl_->created; }

MergeCounts MatchArchive::merge(std::string_view player, const json::value& history) {
  const json::array* matches = matches_of(history);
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
    counts = impl_->merge_matches(player, *matches);
  } catch (...) {
    impl_->connection.checkpoint();
    throw;
  }
  impl_->connection.checkpoint();
  return counts;
}

MergeCounts MatchArchive::Impl::merge_matches(std::string_view player, const json::array& matches) {
  MergeCounts counts;
  Transaction transaction(connection);
  std::optional<std::string> other_spelling;
  {
    Query query(connection, other_spelling_query.get());
    query.bind(1, player);
    if (query.step()) other_spelling = query.text(0);
  }
  if (other_spelling) {
    Query(connection, rename_player.get()).bind(1, player).bind(2, *other_spelling).step();
  }
  Query(connection, add_player.get()).bind(1, player).step();
  for (const json::value& element : matches) {
    const std::optional<ArchivedMatch> row = row_of(player, element);
    if (!row) {
      ++counts.skipped;
      continue;
    }
    const std::string text = json::serialize(element);
    const auto bind_row = [&](Query& query) {
      query.bind(1, row->player).bind(2, row->match_id);
      query.bind(3, row->start_seconds).bind(4, row->end_seconds);
      query.bind(5, row->mode).bind(6, row->map).bind(7, row->result);
      for (std::size_t i = 0; i < kNumbers.size(); ++i) {
        query.bind(static_cast<int>(8 + i), (*row).*kNumbers[i].member);
      }
      query.bind(19, text);
    };
    Query insert_row(connection, insert.get());
    bind_row(insert_row);
    insert_row.step();
    if (sqlite3_changes(connection.get()) > 0) {
      ++counts.added;
      continue;
    }
    Query update_row(connection, update.get());
    bind_row(update_row);
    update_row.step();
    ++counts.updated;
  }
  transaction.commit();
  return counts;
}

std::optional<std::string> MatchArchive::find_player(std::string_view name) const {
  const StatementHandle statement = impl_->connection.prepare(
      "SELECT player FROM players WHERE player = ?1 COLLATE NOCASE ORDER BY player = ?1 DESC");
  Query query(impl_->connection, statement.get());
  query.bind(1, name);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

std::optional<std::int64_t> MatchArchive::oldest_end_ms(std::string_view player) const {
  // Rows of earlier versions may hold ends that are no time (0, or the lowest
  // integer an unchecked NaN became); they are passed over, and the product
  // of a time and 1000 fits in 64 bits.
  const StatementHandle statement = impl_->connection.prepare(
      "SELECT min(end_seconds) FROM matches WHERE player = ?1 AND end_seconds BETWEEN ?2 AND ?3");
  Query query(impl_->connection, statement.get());
  query.bind(1, player).bind(2, kFirstMatchSecond).bind(3, kLastMatchSecond);
  query.step();
  if (query.is_null(0)) return std::nullopt;
  return query.integer(0) * 1000;
}

void MatchArchive::for_each_match(std::string_view player,
                                  const std::function<void(const ArchivedMatch&)>& visit) const {
  const StatementHandle statement = impl_->connection.prepare(select_sql(true));
  Query query(impl_->connection, statement.get());
  query.bind(1, player);
  while (query.step()) visit(read_row(query));
}

void MatchArchive::for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const {
  const StatementHandle statement = impl_->connection.prepare(select_sql(false));
  Query query(impl_->connection, statement.get());
  while (query.step()) visit(read_row(query));
}

std::optional<std::string> MatchArchive::match_json(std::string_view player,
                                                    std::string_view match_id) const {
  const StatementHandle statement = impl_->connection.prepare(
      "SELECT match_json FROM matches WHERE player = ?1 AND match_id = ?2");
  Query query(impl_->connection, statement.get());
  query.bind(1, player).bind(2, match_id);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

std::vector<std::string> MatchArchive::players() const {
  const StatementHandle statement =
      impl_->connection.prepare("SELECT player FROM players ORDER BY player");
  Query query(impl_->connection, statement.get());
  std::vector<std::string> keys;
  while (query.step()) keys.push_back(query.text(0));
  return keys;
}

std::int64_t MatchArchive::count(std::string_view player) const {
  const StatementHandle statement =
      impl_->connection.prepare("SELECT count(*) FROM matches WHERE player = ?1");
  Query query(impl_->connection, statement.get());
  query.bind(1, player);
  query.step();
  return query.integer(0);
}

std::int64_t MatchArchive::count() const {
  const StatementHandle statement = impl_->connection.prepare("SELECT count(*) FROM matches");
  Query query(impl_->connection, statement.get());
  query.step();
  return query.integer(0);
}

}  // namespace velmora::tool
