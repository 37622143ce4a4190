/*
 * Wraps libpq so that connections, results and transactions are released by their destructors and
 * failures arrive as exceptions. A Query collects its parameters as text with a type, sends itself
 * on the first step() and then moves through the rows of the result it holds. Connection::check
 * sorts failures into those the server reported, which carry an SQLSTATE, and those without a
 * result. Queries and transactions refer to their Connection and must not outlive it.
 */
#include "tool/archive/postgres.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace velmora::tool::postgres {
namespace {

// The type of each parameter, told to the server so that one that a
// statement leaves out (or compares with NULL) needs no guess.
constexpr unsigned kInt8 = 20;
constexpr unsigned kText = 25;
constexpr unsigned kFloat8 = 701;

// libpq's messages end in a newline and may span lines; ours are one line.
std::string one_line(const char* message) {
  // libpq returns null for an error field the server did not send; that reads as an empty text.
  std::string line = message != nullptr ? message : "";
  std::replace(line.begin(), line.end(), '\n', ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Where the authority of a URI ends: the path, the query or the fragment.
std::size_t authority_end(std::string_view uri, std::size_t start) {
  const std::size_t end = uri.find_first_of("/?#", start);
  return end == std::string_view::npos ? uri.size() : end;
}

// The query of a URI without its "password=" parameters.
std::string without_password_parameter(std::string_view query) {
  std::string kept;
  std::size_t start = 0;
  // The bound is inclusive so that an empty last parameter is visited too; after it, start is size
  // + 1 and the loop ends.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view parameter = query.substr(start, end - start);
    if (!parameter.starts_with("password=") && parameter != "password") {
      kept += (kept.empty() ? "" : "&") + std::string(parameter);
    }
    start = end + 1;
  }
  return kept;
}

}  // namespace

bool ServerError::retryable() const {
  // In the order of the codes: a serialization failure, a deadlock and a unique violation. The
  // last is worth another attempt because the new transaction can see the row that took the key.
  return sqlstate_ == "40001" || sqlstate_ == "40P01" || sqlstate_ == "23505";
}

bool is_connection_uri(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::string redacted_uri(std::string_view uri) {
  const std::size_t scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return "(a connection text that is no URI)";
  const std::size_t start = scheme_end + 3;
  const std::size_t end = authority_end(uri, start);
  std::string shown(uri.substr(0, start));
  const std::string_view authority = uri.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  // The last '@' ends the user info, so one inside a password stays in the part that is cut:
  // "user:a@b@host" is shown as "user@host".
  if (at != std::string_view::npos) {
    const std::string_view user_info = authority.substr(0, at);
    shown += user_info.substr(0, user_info.find(':'));
    shown += authority.substr(at);
  } else {
    shown += authority;
  }
  std::string_view rest = uri.substr(end);
  const std::size_t fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  const std::size_t question = rest.find('?');
  shown += rest.substr(0, question);
  if (question != std::string_view::npos) {
    const std::string query = without_password_parameter(rest.substr(question + 1));
    if (!query.empty()) shown += "?" + query;
  }
  return shown;
}

std::string numbered_parameters(std::string_view sql) {
  std::string converted(sql);
  bool quoted = false;
  for (std::size_t i = 0; i < converted.size(); ++i) {
    // A quote doubled inside a literal flips the state twice and so leaves it as it was. In "a =
    // '?1' AND b = ?1" only the second mark changes.
    if (converted[i] == '\'') quoted = !quoted;
    if (!quoted && converted[i] == '?' && i + 1 < converted.size() && converted[i + 1] >= '0' &&
        converted[i + 1] <= '9') {
      converted[i] = '$';
    }
  }
  return converted;
}

void CloseConnection::operator()(pg_conn* connection) const { PQfinish(connection); }

void ClearResult::operator()(pg_result* result) const { PQclear(result); }

// The shown form is made first because every message below uses it, and `uri` is overwritten once
// libpq has read it.
Connection::Connection(std::string uri) : shown_uri_(redacted_uri(uri)) {
  if (!is_connection_uri(uri)) {
    throw ArchiveError("match archive " + shown_uri_ +
                       ": not a PostgreSQL connection URI (postgresql://user@host/database)");
  }
  // A failed connection is still an object that holds the error text and has to be released; null
  // means only that libpq had no memory for one.
  connection_.reset(PQconnectdb(uri.c_str()));
  // The URI may hold a password; nothing keeps it past this point.
  std::fill(uri.begin(), uri.end(), '\0');
  if (!connection_) throw ArchiveError("match archive " + shown_uri_ + ": out of memory");
  if (PQstatus(connection_.get()) != CONNECTION_OK) {
    throw ArchiveError("match archive " + shown_uri_ + ": cannot connect (" +
                       one_line(PQerrorMessage(connection_.get())) + ")");
  }
  // Notices (a table that exists already) are no concern of the tool's output.
  PQsetNoticeProcessor(
      connection_.get(), [](void*, const char*) {}, nullptr);
}

void Connection::execute(const std::string& sql) const {
  const ResultHandle result(PQexec(connection_.get(), sql.c_str()));
  check(result.get());
}

void Connection::check(const pg_result* result) const {
  // libpq returns no result when it could not send the statement or had no memory. There is no
  // SQLSTATE then, so the message comes from the connection.
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  if (result == nullptr) {
    throw ArchiveError("match archive " + shown_uri_ + ": " +
                       one_line(PQerrorMessage(connection_.get())));
  }
  const char* sqlstate = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  throw ServerError("match archive " + shown_uri_ + ": " +
                        one_line(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)),
                    sqlstate != nullptr ? sqlstate : "");
}

Query::Query(const Connection& connection, std::string_view sql)
    : connection_(connection), sql_(numbered_parameters(sql)) {}

Query::Parameter& Query::parameter(int index) {
  // Parameters count from 1. Binding ?4 before ?3 leaves a hole, which step() sends as a NULL of
  // type text unless it is filled later.
  const auto position = static_cast<std::size_t>(index - 1);
  if (parameters_.size() <= position) parameters_.resize(position + 1);
  return parameters_[position];
}

Query& Query::bind(int index, std::string_view text) {
  parameter(index) = Parameter{std::string(text), kText};
  return *this;
}

Query& Query::bind(int index, std::int64_t number) {
  parameter(index) = Parameter{std::to_string(number), kInt8};
  return *this;
}

Query& Query::bind(int index, const std::optional<double>& number) {
  if (!number) {
    parameter(index) = Parameter{std::nullopt, kFloat8};
    return *this;
  }
  // The shortest text that reads back as the same double.
  char digits[64];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
  // error code needs no look.
  const auto written = std::to_chars(digits, digits + sizeof digits, *number);
  parameter(index) = Parameter{std::string(digits, written.ptr), kFloat8};
  return *this;
}

Query& Query::bind_null(int index) {
  parameter(index) = Parameter{std::nullopt, kText};
  return *this;
}

bool Query::step() {
  // `values` points into parameters_, which stays unchanged until the call returns. Once there is
  // a result, later binds have no effect: a statement to run again needs a new Query.
  if (!result_) {
    std::vector<const char*> values;
    std::vector<unsigned> types;
    for (const Parameter& bound : parameters_) {
      values.push_back(bound.value ? bound.value->c_str() : nullptr);
      types.push_back(bound.type != 0 ? bound.type : kText);
    }
    // Null lengths and formats mean that the parameters are text ending in a zero byte; the final
    // 0 asks for the results as text, which the readers below parse.
    result_.reset(PQexecParams(connection_.get(), sql_.c_str(), static_cast<int>(values.size()),
                               types.data(), values.data(), nullptr, nullptr, 0));
    connection_.check(result_.get());
  }
  // row_ starts at -1, so the first call lands on row 0. An INSERT without rows returns false
  // although it ran.
  ++row_;
  return row_ < PQntuples(result_.get());
}

std::int64_t Query::changes() const {
  if (!result_) return 0;
  // The count is an empty text for statements that have none, and the number then stays 0.
  const char* count = PQcmdTuples(result_.get());
  std::int64_t number = 0;
  std::from_chars(count, count + std::char_traits<char>::length(count), number);
  return number;
}

std::string Query::text(int column) const {
  // An SQL NULL reads as an empty text here; is_null tells the two apart.
  const char* value = PQgetvalue(result_.get(), row_, column);
  return std::string(value, static_cast<std::size_t>(PQgetlength(result_.get(), row_, column)));
}

std::int64_t Query::integer(int column) const {
  const std::string value = text(column);
  std::int64_t number = 0;
  std::from_chars(value.data(), value.data() + value.size(), number);
  return number;
}

std::optional<double> Query::number(int column) const {
  if (is_null(column)) return std::nullopt;
  const std::string value = text(column);
  double number = 0;
  const auto read = std::from_chars(value.data(), value.data() + value.size(), number);
  // NaN and Infinity never reach the archive; a value of another program's making is left out.
  if (read.ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  return number;
}

bool Query::is_null(int column) const { return PQgetisnull(result_.get(), row_, column) != 0; }

Transaction::Transaction(const Connection& connection) : connection_(connection) {
  connection_.execute("BEGIN ISOLATION LEVEL SERIALIZABLE");
}

Transaction::~Transaction() {
  // Sent without check(), since a destructor that runs during an exception must not throw another.
  if (!committed_) PQclear(PQexec(connection_.get(), "ROLLBACK"));
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  // Set only after the server accepted the COMMIT; a serialization failure reported there still
  // leads to the rollback.
  committed_ = true;
}

}  // namespace velmora::tool::postgres
