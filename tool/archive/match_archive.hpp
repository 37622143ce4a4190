// File: the local match archive, an SQLite database of every match a player's
// fetches and backfills have brought.
//
// The API answers only a player's last 20 matches and every fetch replaces
// match_info.json; the archive keeps them all, one row per player, history
// (title and mode type: a Warzone match is never a multiplayer one) and match,
// so that a history can grow past what one answer holds. Each row has columns
// for what the reports read (ArchivedMatch) and the whole match as JSON text,
// so nothing the API sent is lost to a later version.
//
// A player is one account: where the matches carry the account's id
// ("player"."uno") the archive keys the player by it, and every spelling seen
// (as typed, the statistics' "username", the matches' "username") finds the
// same player in any letter case. Where a page of a fetch does not reach back
// to the newest archived match, the stretch between is kept as a gap until
// paging closes it. Each fetch of the statistics leaves a lifetime snapshot.
//
// The file is an SQLite database in WAL mode with a busy time-out and foreign
// keys on; every merge is one transaction, so a process killed at any moment
// leaves the file as it was before or after that merge, and the log is copied
// into the file after each merge and when the archive is closed, so the file
// alone holds every committed match. The schema's version is PRAGMA
// user_version; opening for writing migrates an older version forward.
// PRAGMA application_id marks the file as this tool's archive
// (kApplicationId); a database of another program is refused before anything
// in it is changed.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archive_store.hpp"
#include "tool/archive/archived_match.hpp"
#include "tool/archive/lifetime_snapshot.hpp"
#include "tool/archive/lobby_rows.hpp"
#include "tool/archive/sqlite.hpp"

namespace velmora::tool {

class MatchArchive : public ArchiveStore {
 public:
  /**
   * PRAGMA application_id of an archive: the ASCII bytes "VLMR". Archives of
   * earlier versions have 0 and get it with their next migration or open.
   */
  static constexpr std::int32_t kApplicationId = 0x564C4D52;
  /** How long an operation waits for another process's lock before failing. */
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

  /**
   * Opens the archive at `file` for writing, creating it with the current
   * schema when nothing exists there (the directory must exist) and migrating
   * a file of an older schema, in one transaction. A file that is no archive
   * of this tool (another application id, an unknown schema version, a
   * version without the tables it has) is refused before anything is written
   * to it. ":memory:" opens a new archive in memory only (SQLite's own name),
   * for tests and fuzzing. Throws ArchiveError naming the file.
   */
  explicit MatchArchive(std::filesystem::path file,
                        std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);

  /**
   * Opens an existing archive for reading only: nothing of the file changes
   * (not its journal mode, not its schema). An archive of an older schema is
   * read as migrated inside a transaction that is never committed. Throws
   * ArchiveError naming the file, also when it does not exist.
   */
  static MatchArchive open_for_reading(
      std::filesystem::path file, std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);

  ~MatchArchive() override;
  MatchArchive(MatchArchive&&) noexcept;
  MatchArchive& operator=(MatchArchive&&) noexcept;

  /** The file as given when opening. */
  const std::filesystem::path& file() const;
  /**
   * Whether this open made the archive: the file was missing or empty (also
   * when a run was killed while making it) and holds the new schema now.
   */
  bool created() const override;
  /** The file, for messages. */
  std::string location() const override;

  /**
   * Merges the matches of a match-history record (the API's answer object:
   * {"status":"success","data":{"matches":[...]}}) into the history of the
   * player `sighting` names, all in one transaction; settle_player() finds or
   * makes the player, with the account the matches carry: the account of
   * `sighting.key` when it is on the page, else the first one. A match of
   * another account goes to that account's player (found, or made under the
   * match's "username" with no name for requests), so a page that mixes
   * accounts never files one player's match under another. The matches are
   * of the history `kind` (Modern Warfare multiplayer unless told). A match the player
   * has not got yet in that history is added, one with a known "matchID" replaces its row; a
   * match is skipped as MergeCounts::skipped says. When the archive held
   * matches of the player, the record is a full page (kFullHistoryPage) and
   * every match of it ended after the newest of them, the stretch between is
   * kept as a gap (gaps()). A record that is no success record or has no
   * data.matches array (history_matches) merges nothing; one with more than
   * kMaxMatchesPerMerge matches throws ArchiveError and merges nothing.
   * Throws ArchiveError; the archive then holds nothing of this record.
   */
  MergeCounts merge(const PlayerSighting& sighting, const boost::json::value& history,
                    const HistoryKind& kind = {}) override;
  using ArchiveStore::merge;

  /**
   * The key of the player `sighting` names, made when the archive knows no
   * such player: the key holding one of its spellings, in any letter case.
   * The API's spelling counts only when it names the requested player (the
   * same name in any letter case, with the same "#number" where both have
   * one): a statistics answer that names someone else never makes that
   * player's name an alias or the name for requests.
   * The key becomes the API's spelling when that differs only in case, or
   * adds the "#number" the key lacks; the spellings are kept as aliases, and
   * the name for later requests (request_name) becomes the API's spelling, or
   * `requested` when there is none or it lacks the "#number" `requested` has.
   * Throws ArchiveError.
   */
  std::string settle_player(const PlayerSighting& sighting) override;

  /** The key of the player one of whose spellings is `name`, in any letter case. */
  std::optional<std::string> find_player(std::string_view name) const override;
  /** The name the API last accepted in a request for the player, if any. */
  std::optional<std::string> request_name(std::string_view player) const override;
  /** The account id the player's matches carry, if any. */
  std::optional<std::string> account_id(std::string_view player) const override;
  /** Every spelling of the player seen, in byte order. */
  std::vector<std::string> aliases(std::string_view player) const override;

  /**
   * The end of the player's oldest (newest) archived match of the history
   * `kind` in epoch milliseconds; none when empty. Ends that are no match time (in rows of
   * earlier versions) are passed over, so the result is always positive.
   */
  std::optional<std::int64_t> oldest_end_ms(std::string_view player,
                                            const HistoryKind& kind = {}) const override;
  std::optional<std::int64_t> newest_end_ms(std::string_view player,
                                            const HistoryKind& kind = {}) const override;

  /** The player's gaps in the history `kind`, newest first. */
  std::vector<HistoryGap> gaps(std::string_view player,
                               const HistoryKind& kind = {}) const override;
  /**
   * Narrows the player's gap `gap` to end before `before_ms`, or removes it
   * when `before_ms` is none (the gap is closed).
   */
  void narrow_gap(std::string_view player, const HistoryKind& kind, const HistoryGap& gap,
                  std::optional<std::int64_t> before_ms) override;

  /**
   * Keeps the lifetime statistics of a success statistics answer (the whole
   * record, or its "data", as answer_data reads them) as the player's
   * snapshot of the statistics `kind` (a title and mode type) taken at
   * `taken_at` (epoch seconds); a second one of the same kind and second
   * replaces the first, one of another kind never does. Anything else is left
   * alone. Throws ArchiveError.
   */
  void add_snapshot(std::string_view player, const HistoryKind& kind, std::int64_t taken_at,
                    const boost::json::value& stats) override;
  /** The player's snapshots of every kind, oldest first (each names its kind). */
  std::vector<LifetimeSnapshot> snapshots(std::string_view player) const override;

  /** Calls `visit` for each match of `player`, newest end first. */
  void for_each_match(std::string_view player,
                      const std::function<void(const ArchivedMatch&)>& visit) const override;
  /** Calls `visit` for each archived match, by player (byte order), newest end first. */
  void for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const override;

  /** The whole match as archived (JSON text), if the player has a match of that id in `kind`. */
  std::optional<std::string> match_json(std::string_view player, std::string_view match_id,
                                        const HistoryKind& kind = {}) const override;

  /**
   * Keeps the lobby of the whole-match answer `answer` asked for match
   * `match_id` of the history `kind` (lobby_of_answer), fetched at
   * `fetched_at` (epoch seconds), in one transaction, replacing the lobby
   * kept before. An answer that gives no lobby is kept as missing with its
   * reason, which is returned; a lobby kept before stays then. Throws
   * ArchiveError.
   */
  std::optional<std::string> add_lobby(const HistoryKind& kind, std::string_view match_id,
                                       std::int64_t fetched_at,
                                       const boost::json::value& answer) override;
  /** Keeps the lobby as missing for `reason` (a request that failed), unless one is kept. */
  void add_missing_lobby(const HistoryKind& kind, std::string_view match_id,
                         std::int64_t fetched_at, std::string_view reason) override;
  /** Whether the lobby of the match is kept (not missing). */
  bool has_lobby(const HistoryKind& kind, std::string_view match_id) const override;
  /** The reason a lobby is kept as missing, if it is. */
  std::optional<std::string> missing_lobby(const HistoryKind& kind,
                                           std::string_view match_id) const override;
  /** The players of the kept lobby, in the answer's order; none when no lobby is kept. */
  std::vector<LobbyPlayer> lobby_players(const HistoryKind& kind,
                                         std::string_view match_id) const override;
  /**
   * Calls `visit` for each kept lobby of the player's archived matches (of
   * every history), in the order of for_each_match (newest end first), each
   * with its players in the answer's order; a match without a kept lobby is
   * passed over. One query for all of them, so that a report of thousands of
   * lobbies reads them in one go.
   */
  void for_each_lobby(std::string_view player, const LobbyVisit& visit) const override;
  /**
   * The ids of the player's archived matches of the history `kind` that have
   * no kept lobby (none yet, or missing), newest end first, at most `limit`.
   */
  std::vector<std::string> matches_without_lobby(std::string_view player, const HistoryKind& kind,
                                                 std::size_t limit) const override;
  /** The number of kept lobbies. */
  std::int64_t lobby_count() const override;

  /** Every archived player key, in byte order. */
  std::vector<std::string> players() const override;

  /** The number of matches archived for `player` (of the history `kind`), or in all. */
  std::int64_t count(std::string_view player) const override;
  std::int64_t count(std::string_view player, const HistoryKind& kind) const override;
  std::int64_t count() const override;

 private:
  struct Impl;
  explicit MatchArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::tool
