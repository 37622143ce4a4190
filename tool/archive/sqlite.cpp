/*
 * Keeps SQLite handles in owners that release them, and turns failing result codes into
 * exceptions. A Connection opens the file and prepares statements; a Query borrows one statement,
 * binds values, steps and reads columns, passing its bind and step codes to Connection::check,
 * which throws with the text that describe builds. The destructors and the checkpoint drop their
 * codes instead. A Query must not outlive its statement or its connection.
 */
#include "tool/archive/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace velmora::tool::sqlite {

// sqlite3_close_v2 puts off the real close while statements are unfinalized, so a StatementHandle
// may be destroyed after its Connection.
void CloseDatabase::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void FinalizeStatement::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Connection::Connection(std::filesystem::path file, Access access,
                       std::chrono::milliseconds busy_timeout)
    : file_(std::move(file)), busy_timeout_(busy_timeout) {
  const int flags = access == Access::kCreate ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                              : SQLITE_OPEN_READWRITE;
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(file_.c_str(), &raw, flags, nullptr);
  db_.reset(raw);  // also on failure: the handle then holds the error and must be closed
  check(code);
  // From here on codes carry their detail, which describe needs to tell one SQLITE_READONLY case
  // from another.
  sqlite3_extended_result_codes(db_.get(), 1);
  sqlite3_busy_timeout(db_.get(), static_cast<int>(busy_timeout_.count()));
}

void Connection::execute(const std::string& sql) const {
  check(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr));
}

void Connection::checkpoint() const {
  // With no busy wait, a checkpoint that meets another user returns at once. Its code is ignored,
  // and the last line restores the wait for later statements.
  sqlite3_busy_timeout(db_.get(), 0);
  sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db_.get(), static_cast<int>(busy_timeout_.count()));
}

StatementHandle Connection::prepare(std::string_view sql) const {
  sqlite3_stmt* raw = nullptr;
  // The explicit length means sql needs no terminating zero. Only its first statement is compiled,
  // and the flag tells SQLite that it will be kept for reuse.
  check(sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &raw, nullptr));
  return StatementHandle(raw);
}

std::int64_t Connection::integer_of(const std::string& sql) const {
  // Declared before the query so that it is destroyed after it: the Query destructor still has to
  // reset this statement.
  const StatementHandle statement = prepare(sql);
  Query query(*this, statement);
  if (!query.step()) return 0;
  return query.integer(0);
}

int Connection::changes() const { return sqlite3_changes(db_.get()); }

void Connection::check(int code) const {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff = 5,
  // SQLITE_BUSY, so it too becomes ArchiveLocked.
  const int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw ArchiveLocked(describe(code));
  throw ArchiveError(describe(code));
}

std::string Connection::describe(int code) const {
  const int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    return file_.string() +
           " is locked (another velmora-stats run, or an sqlite3 shell, holds it); waited " +
           std::to_string(busy_timeout_.count()) + " ms, try again when it has finished";
  }
  std::string reason;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    reason = "the file is not an intact SQLite database (" + std::string(sqlite3_errstr(code)) +
             "); move it away to start a new archive";
  } else if (primary == SQLITE_FULL) {
    reason = "the disk is full";
  } else if (primary == SQLITE_READONLY &&
             (code == SQLITE_READONLY_DBMOVED || code == SQLITE_READONLY_DIRECTORY ||
              code == SQLITE_READONLY_CANTINIT)) {
    reason = "the file or its folder cannot be written";
  } else {
    const char* message = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code);
    reason = message != nullptr ? message : sqlite3_errstr(code);
  }
  return "match archive " + file_.string() + ": " + reason;
}

Query::Query(const Connection& connection, const StatementHandle& statement)
    : connection_(connection), statement_(statement.get()) {}

Query::~Query() {
  // A reset leaves bound values in place, so they are cleared as well; otherwise the next Query on
  // this statement would inherit those it did not bind itself.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

Query& Query::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may be gone before step.
  // Parameters count from 1, columns from 0.
  connection_.check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT));
  return *this;
}

Query& Query::bind(int index, std::int64_t number) {
  connection_.check(sqlite3_bind_int64(statement_, index, number));
  return *this;
}

Query& Query::bind(int index, const std::optional<double>& number) {
  connection_.check(number ? sqlite3_bind_double(statement_, index, *number)
                           : sqlite3_bind_null(statement_, index));
  return *this;
}

Query& Query::bind_null(int index) {
  connection_.check(sqlite3_bind_null(statement_, index));
  return *this;
}

bool Query::step() {
  const int code = sqlite3_step(statement_);
  connection_.check(code);
  return code == SQLITE_ROW;
}

std::string Query::text(int column) const {
  // The text is fetched before its length, because fetching may convert the value and so change
  // the byte count. NULL reads as an empty string; is_null tells the two apart.
  const auto* bytes = sqlite3_column_text(statement_, column);
  return bytes == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(bytes),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Query::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::optional<double> Query::number(int column) const {
  // sqlite3_column_double gives 0.0 for NULL, so the type is asked first to keep a missing value
  // apart from zero.
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement_, column);
}

bool Query::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Transaction::Transaction(const Connection& connection) : connection_(connection) {
  connection_.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  // Goes to SQLite directly because execute can throw, which a destructor must not do.
  if (!committed_) sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
  committed_ = true;
}

}  // namespace velmora::tool::sqlite
