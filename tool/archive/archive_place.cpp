/*
 * Maps an archive place to its back end: a URI, when present, selects PostgreSQL and the file path
 * is ignored; otherwise the SQLite file is opened.
 */
#include "tool/archive/archive_place.hpp"

#include <stdexcept>

#include "tool/archive/match_archive.hpp"
#include "tool/archive/postgres.hpp"
#include "tool/archive/postgres_archive.hpp"
#include "tool/cli/terminal_text.hpp"

namespace velmora::tool {

std::string shown(const ArchivePlace& place) {
  return place.uri ? postgres::redacted_uri(*place.uri) : place.file.string();
}

std::unique_ptr<ArchiveStore> open_store(const ArchivePlace& place) {
  if (place.uri) return std::make_unique<PostgresArchive>(*place.uri);
  return std::make_unique<MatchArchive>(place.file);
}

std::unique_ptr<ArchiveStore> open_store_for_reading(const ArchivePlace& place) {
  if (place.uri) {
    return std::make_unique<PostgresArchive>(PostgresArchive::open_for_reading(*place.uri));
  }
  return std::make_unique<MatchArchive>(MatchArchive::open_for_reading(place.file));
}

std::optional<std::string> archive_uri(const std::optional<std::string>& option,
                                       const std::optional<std::string>& variable) {
  // The option wins even when it is malformed: a bad --archive throws and does not fall back to
  // the variable.
  const std::optional<std::string>& chosen = option ? option : variable;
  // Only an absent value means no URI; an empty string is still checked.
  if (!chosen || postgres::is_connection_uri(*chosen)) return chosen;
  const std::string source = option ? "argument --archive" : std::string(kArchiveVariable);
  // A rejected value, say a URI with a mistyped scheme, may still hold a password, so it is
  // redacted before being quoted.
  throw std::invalid_argument(source + " must be a PostgreSQL connection URI" +
                              " (postgresql://user@host/database), not '" +
                              terminal_text(postgres::redacted_uri(*chosen)) + "'");
}

}  // namespace velmora::tool
