// File: a small RAII layer over SQLite's C API, as the match archive uses it.
//
// A Connection owns the database handle and turns every failing result code
// into an ArchiveError whose one-line message names the file and says what to
// do; a Query is one use of a prepared statement; a Transaction takes the
// write lock at once and rolls back whatever it did not commit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::tool {

/**
 * A failure of the archive: it cannot be opened or created, is no archive
 * (or was made by a newer version), is corrupt, stayed locked by another
 * process longer than the busy time-out, or a write failed (disk full). The
 * message is one line and names the file.
 */
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/** The file stayed locked by another process (SQLite's BUSY or LOCKED). */
class ArchiveLocked : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

namespace sqlite {

struct CloseDatabase {
  void operator()(sqlite3* db) const;
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

/** How a connection opens its file. */
enum class Access {
  /** Creates the file when missing; reads and writes. */
  kCreate,
  /** The file must exist; nothing may change it unless the connection is told so. */
  kRead,
};

class Connection {
 public:
  /** Opens `file`; throws ArchiveError naming it. */
  Connection(std::filesystem::path file, Access access, std::chrono::milliseconds busy_timeout);

  sqlite3* get() const { return db_.get(); }
  const std::filesystem::path& file() const { return file_; }

  /** Runs one or more statements without results. */
  void execute(const std::string& sql) const;

  /**
   * Copies what the write-ahead log holds into the file and empties the log,
   * when no other process is reading or writing; otherwise leaves it for a
   * later one. Never waits and never fails: the log is as safe as the file.
   */
  void checkpoint() const;

  StatementHandle prepare(std::string_view sql) const;

  /** The first column of the first row of `sql`, a whole number (0 when NULL). */
  std::int64_t integer_of(const std::string& sql) const;

  /** Rows changed by the last INSERT, UPDATE or DELETE. */
  int changes() const;

  /** Throws ArchiveError for a result code that is an error. */
  void check(int code) const;

 private:
  std::string describe(int code) const;

  std::filesystem::path file_;
  std::chrono::milliseconds busy_timeout_;
  std::unique_ptr<sqlite3, CloseDatabase> db_;
};

/** One use of a prepared statement: bind, step, and reset when done. */
class Query {
 public:
  Query(const Connection& connection, const StatementHandle& statement);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int index, std::string_view text);
  Query& bind(int index, std::int64_t number);
  Query& bind(int index, const std::optional<double>& number);
  Query& bind_null(int index);

  /** True while there is a row to read. */
  bool step();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  std::optional<double> number(int column) const;
  bool is_null(int column) const;

 private:
  const Connection& connection_;
  sqlite3_stmt* statement_;
};

/**
 * BEGIN IMMEDIATE takes the write lock at once, so a busy archive fails here
 * (after the time-out) and not halfway through; the destructor rolls back
 * whatever was not committed.
 */
class Transaction {
 public:
  explicit Transaction(const Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();

 private:
  const Connection& connection_;
  bool committed_ = false;
};

}  // namespace sqlite
}  // namespace velmora::tool
