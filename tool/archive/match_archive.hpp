// File: the local match archive, an SQLite database of every match a player's
// fetches and backfills have brought.
//
// The API answers only a player's last 20 matches and every fetch replaces
// match_info.json; the archive keeps them all, one row per player and match,
// so that a history can grow past what one answer holds. Each row has columns
// for what the reports read (ArchivedMatch) and the whole match as JSON text,
// so nothing the API sent is lost to a later version.
//
// The interface is deliberately narrow (merge a match-history record, the
// oldest match of a player, iterate matches, list and count) so that another
// store could stand behind it. The file is an SQLite database in WAL mode with
// a busy time-out and foreign keys on; every merge is one transaction, so a
// process killed at any moment leaves the file as it was before or after that
// merge. The schema's version is PRAGMA user_version; opening migrates an
// older version forward. PRAGMA application_id marks the file as this tool's
// archive (kApplicationId); a database of another program is refused before
// anything in it is changed.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"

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

/** What one merge did with the matches of a record. */
struct MergeCounts {
  /** Matches the archive did not hold for the player before. */
  std::size_t added = 0;
  /** Matches it held, whose rows now have the record's data. */
  std::size_t updated = 0;
  /**
   * Matches left out: no "matchID", times already rendered as text, or a time
   * that is no match time (is_match_time: before 1970, after the year 9999,
   * not finite).
   */
  std::size_t skipped = 0;
};

class MatchArchive {
 public:
  /** The schema this version writes; 1 is the first layout, migrated on open. */
  static constexpr int kSchemaVersion = 2;
  /**
   * PRAGMA application_id of an archive: the ASCII bytes "VLMR". Archives of
   * earlier versions have 0 and get it with their next migration or open.
   */
  static constexpr std::int32_t kApplicationId = 0x564C4D52;
  /**
   * The most matches one merge takes. A page of the match history holds 20
   * matches (a few hundred at most with other settings of the API); an answer
   * with more is none the API sends, and at the 32 MiB an answer may have
   * (some 85,000 matches) a backfill of 500 such pages would add gigabytes.
   */
  static constexpr std::size_t kMaxMatchesPerMerge = 1000;
  /** How long an operation waits for another process's lock before failing. */
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

  /**
   * Opens the archive at `file`, creating it with the current schema when
   * nothing exists there (the directory must exist) and migrating a file of an
   * older schema, in one transaction. A file that is no archive of this tool
   * (another application id, an unknown schema version, a version without
   * the tables it has) is refused before anything is written to it.
   * ":memory:" opens a new archive in memory only (SQLite's own name), for
   * tests and fuzzing. Throws ArchiveError naming the file.
   */
  explicit MatchArchive(std::filesystem::path file,
                        std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);
  ~MatchArchive();
  MatchArchive(MatchArchive&&) noexcept;
  MatchArchive& operator=(MatchArchive&&) noexcept;

  /** The file as given when opening. */
  const std::filesystem::path& file() const;
  /**
   * Whether this open made the archive: the file was missing or empty (also
   * when a run was killed while making it) and holds the new schema now.
   */
  bool created() const;

  /**
   * Merges the matches of a match-history record (the API's answer object:
   * {"status":"success","data":{"matches":[...]}}) into `player`'s history,
   * all in one transaction: a match the player has not got yet is added, one
   * with a known "matchID" replaces its row. A match is skipped when it has no
   * "matchID" (text or number) or its "utcStartSeconds" is no number (the
   * clean and split commands render times as text); a missing or textual
   * "utcEndSeconds" counts as the start; a match whose start or numeric end
   * is no match time (is_match_time) is skipped too. A record without a
   * data.matches array merges nothing; one with more than
   * kMaxMatchesPerMerge matches throws ArchiveError and merges nothing. When the archive holds the
   * player under a key that differs only in ASCII case, that key is renamed to `player` first, so
   * one player never has two histories. Throws ArchiveError; the archive then holds nothing of this
   * record.
   */
  MergeCounts merge(std::string_view player, const boost::json::value& history);

  /** The archived key equal to `name` when ASCII case is ignored, if any. */
  std::optional<std::string> find_player(std::string_view name) const;

  /**
   * The end of the player's oldest archived match in epoch milliseconds; none
   * when empty. Ends that are no match time (in rows of earlier versions) are
   * passed over, so the result is always positive.
   */
  std::optional<std::int64_t> oldest_end_ms(std::string_view player) const;

  /** Calls `visit` for each match of `player`, newest end first. */
  void for_each_match(std::string_view player,
                      const std::function<void(const ArchivedMatch&)>& visit) const;
  /** Calls `visit` for each archived match, by player (byte order), newest end first. */
  void for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const;

  /** The whole match as archived (JSON text), if the player has a match of that id. */
  std::optional<std::string> match_json(std::string_view player, std::string_view match_id) const;

  /** Every archived player key, in byte order. */
  std::vector<std::string> players() const;

  /** The number of matches archived for `player`, or in all. */
  std::int64_t count(std::string_view player) const;
  std::int64_t count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::tool
