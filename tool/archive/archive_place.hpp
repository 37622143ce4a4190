// File: where a run's match archive lives: the data folder's SQLite file, or
// the PostgreSQL database that --archive or VELMORA_ARCHIVE names.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tool/archive/archive_store.hpp"

namespace velmora::tool {

/** The environment variable that names a PostgreSQL archive, as --archive does. */
inline constexpr const char* kArchiveVariable = "VELMORA_ARCHIVE";

struct ArchivePlace {
  /** The SQLite file, used when there is no URI. */
  std::filesystem::path file;
  /** A PostgreSQL connection URI (it may hold a password: never print it, see shown()). */
  std::optional<std::string> uri;
};

/** What messages say of the place: the file, or the URI without its password. */
std::string shown(const ArchivePlace& place);

/**
 * Opens the archive for writing: MatchArchive on the file (made when
 * missing), or PostgresArchive on the URI. Throws ArchiveError.
 */
std::unique_ptr<ArchiveStore> open_store(const ArchivePlace& place);
/** Opens the archive for reading only (MatchArchive::open_for_reading, PostgresArchive's). */
std::unique_ptr<ArchiveStore> open_store_for_reading(const ArchivePlace& place);

/**
 * The URI of --archive (`option`), else of VELMORA_ARCHIVE (`variable`), or
 * none. Throws std::invalid_argument when the one chosen is no PostgreSQL
 * connection URI; the message shows it without a password.
 */
std::optional<std::string> archive_uri(const std::optional<std::string>& option,
                                       const std::optional<std::string>& variable);

}  // namespace velmora::tool
