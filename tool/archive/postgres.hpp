// File: a small RAII layer over libpq, as the PostgreSQL match archive uses it.
//
// The same shape as the SQLite layer (sqlite.hpp): a Connection owns the
// server connection and turns every failure into an ArchiveError whose one
// line names the server by its URI with any password taken out; a Query is one
// statement with its parameters, sent with PQexecParams so that no value ever
// becomes part of the SQL text; a Transaction rolls back whatever it did not
// commit. SQL is written with SQLite's "?1" parameters, which Query turns into
// PostgreSQL's "$1", so both archives read alike.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/sqlite.hpp"

struct pg_conn;
struct pg_result;

namespace velmora::tool::postgres {

/**
 * A failure the server reported, with its SQLSTATE code ("40001"); the
 * message is one line naming the archive.
 */
class ServerError : public ArchiveError {
 public:
  ServerError(const std::string& message, std::string sqlstate)
      : ArchiveError(message), sqlstate_(std::move(sqlstate)) {}

  const std::string& sqlstate() const { return sqlstate_; }
  /**
   * Whether running the transaction again may succeed: a serialization
   * failure, a deadlock, or a key another transaction took meanwhile.
   */
  bool retryable() const;

 private:
  std::string sqlstate_;
};

/**
 * `uri` with any password left out: the one of "user:password@" and any
 * "password=" parameter. What messages and logs may show of a connection URI.
 */
std::string redacted_uri(std::string_view uri);

/** Whether `text` is a PostgreSQL connection URI ("postgresql://" or "postgres://"). */
bool is_connection_uri(std::string_view text);

/** `sql` with SQLite's numbered parameters ("?1") as PostgreSQL's ("$1"), quotes left alone. */
std::string numbered_parameters(std::string_view sql);

struct CloseConnection {
  void operator()(pg_conn* connection) const;
};
struct ClearResult {
  void operator()(pg_result* result) const;
};
using ResultHandle = std::unique_ptr<pg_result, ClearResult>;

class Connection {
 public:
  /**
   * Connects to the server `uri` names; libpq takes ~/.pgpass, PGPASSWORD
   * and the other PG* variables as it does for psql. Throws ArchiveError
   * naming the URI without its password.
   */
  explicit Connection(std::string uri);

  pg_conn* get() const { return connection_.get(); }
  /** The URI without its password, for messages. */
  const std::string& shown_uri() const { return shown_uri_; }

  /** Runs one or more statements without parameters or results. */
  void execute(const std::string& sql) const;

  /** Throws ServerError (or ArchiveError) unless `result` is a success. */
  void check(const pg_result* result) const;

 private:
  std::string shown_uri_;
  std::unique_ptr<pg_conn, CloseConnection> connection_;
};

/** One statement and its parameters; step() sends it and walks its rows. */
class Query {
 public:
  Query(const Connection& connection, std::string_view sql);

  Query& bind(int index, std::string_view text);
  Query& bind(int index, std::int64_t number);
  Query& bind(int index, const std::optional<double>& number);
  Query& bind_null(int index);

  /** Sends the statement on the first call; true while there is a row to read. */
  bool step();
  /** Rows the statement inserted, updated or deleted (after step()). */
  std::int64_t changes() const;

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  std::optional<double> number(int column) const;
  bool is_null(int column) const;

 private:
  struct Parameter {
    std::optional<std::string> value;
    unsigned type = 0;
  };
  Parameter& parameter(int index);

  const Connection& connection_;
  std::string sql_;
  std::vector<Parameter> parameters_;
  ResultHandle result_;
  int row_ = -1;
};

/**
 * BEGIN ISOLATION LEVEL SERIALIZABLE: concurrent writers see each other's
 * work as if one ran after the other, or one fails with a ServerError that is
 * retryable(); the destructor rolls back whatever was not committed.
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

}  // namespace velmora::tool::postgres
