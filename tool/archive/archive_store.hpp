// File: the match archive as the tool uses it, whichever database holds it.
//
// A player's matches, gaps, names, lifetime snapshots and the lobbies of their
// matches live in an SQLite file of one machine (MatchArchive,
// stats/history.sqlite) or in a PostgreSQL database that a group of players
// shares across machines (PostgresArchive). Fetches, --backfill, --lobbies and
// --report work through this interface only, so they act the same on either;
// each back end keeps its own schema and its own way of taking locks, and both
// follow one set of rules for who a player is and what a merge does
// (archive_merge.hpp).
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/archive/archived_match.hpp"
#include "tool/archive/lifetime_snapshot.hpp"
#include "tool/archive/lobby_rows.hpp"
#include "tool/archive/sqlite.hpp"

namespace velmora::tool {

/** Who a merge or a snapshot is for, as this run knows the player. */
struct PlayerSighting {
  /** The name this run's requests were made with and the API accepted; may be empty. */
  std::string requested;
  /** The statistics answer's "username" (the API's own spelling), when this run has it. */
  std::optional<std::string> api_username;
  /**
   * Whether the names are Activision IDs. The archive keeps the spelling for
   * later requests (request_name) of that network only; a PlayStation or Xbox
   * name is an alias like any other.
   */
  bool activision_id = true;
  /**
   * The archive's key of the player when the run has settled it already (the
   * paging of a fetch or backfill): a page's matches of that player's account
   * stay with it, whatever account comes first on the page.
   */
  std::optional<std::string> key = std::nullopt;
};

/**
 * A stretch of a player's history that no page has brought yet: matches that
 * ended after `after_ms` and before `before_ms` (epoch milliseconds).
 */
struct HistoryGap {
  std::int64_t after_ms = 0;
  std::int64_t before_ms = 0;

  bool operator==(const HistoryGap&) const = default;
};

/** What one merge did with the matches of a record. */
struct MergeCounts {
  /** Matches the archive did not hold for the player before. */
  std::size_t added = 0;
  /** Their ids, in the record's order. */
  std::vector<std::string> added_ids;
  /** Matches it held, whose rows now have the record's data. */
  std::size_t updated = 0;
  /**
   * Matches left out: no "matchID", times already rendered as text, or a time
   * that is no match time (is_match_time: before 1970, after the year 9999,
   * not finite).
   */
  std::size_t skipped = 0;
  /** The archive's key of the player the matches went to. */
  std::string player;
  /**
   * Matches of the record that carry another account than the player's: each
   * went to the player of its own account (made when new), never to `player`;
   * they are not counted in `added` or `updated`.
   */
  std::size_t of_other_accounts = 0;
  /** The end of the record's oldest merged match, epoch milliseconds; none when none was merged. */
  std::optional<std::int64_t> oldest_end_ms;
  /** The gap this merge left: its matches are all newer than any archived before. */
  std::optional<HistoryGap> gap;
};

/**
 * The operations of a match archive. Every write is one transaction: a
 * failure (ArchiveError) leaves the archive as it was before it. The
 * contracts are those of MatchArchive, which documents each in full.
 */
class ArchiveStore {
 public:
  /**
   * The most matches one merge takes. A page of the match history holds 20
   * matches; an answer with more than five times that is none the API sends,
   * and pages of a thousand matches would let a backfill of 500 pages add
   * gigabytes (see page_bounds.hpp for the bounds on bytes).
   */
  static constexpr std::size_t kMaxMatchesPerMerge = 100;
  /**
   * The matches of a full page of the match history. A page with fewer holds
   * every match of its stretch of time, so only a full page can leave a gap.
   */
  static constexpr std::size_t kFullHistoryPage = 20;

  virtual ~ArchiveStore() = default;

  /** Where the archive is, for messages: the file, or the URI without its password. */
  virtual std::string location() const = 0;
  /** Whether this open made the archive (it held no tables before). */
  virtual bool created() const = 0;

  /** Merges the matches of a match-history record into the history of the player `sighting` names.
   */
  virtual MergeCounts merge(const PlayerSighting& sighting, const boost::json::value& history,
                            const HistoryKind& kind = {}) = 0;
  /** merge() for the player whose name, as the API spells it, is `player`. */
  MergeCounts merge(std::string_view player, const boost::json::value& history,
                    const HistoryKind& kind = {}) {
    return merge(PlayerSighting{std::string(player), std::string(player)}, history, kind);
  }
  /** The key of the player `sighting` names, made when the archive knows no such player. */
  virtual std::string settle_player(const PlayerSighting& sighting) = 0;

  /** The key of the player one of whose spellings is `name`, in any letter case. */
  virtual std::optional<std::string> find_player(std::string_view name) const = 0;
  /** The name the API last accepted in a request for the player, if any. */
  virtual std::optional<std::string> request_name(std::string_view player) const = 0;
  /** The account id the player's matches carry, if any. */
  virtual std::optional<std::string> account_id(std::string_view player) const = 0;
  /** Every spelling of the player seen, in byte order. */
  virtual std::vector<std::string> aliases(std::string_view player) const = 0;

  /** The end of the player's oldest (newest) archived match of `kind`, epoch milliseconds. */
  virtual std::optional<std::int64_t> oldest_end_ms(std::string_view player,
                                                    const HistoryKind& kind = {}) const = 0;
  virtual std::optional<std::int64_t> newest_end_ms(std::string_view player,
                                                    const HistoryKind& kind = {}) const = 0;
  /** The player's gaps in the history `kind`, newest first. */
  virtual std::vector<HistoryGap> gaps(std::string_view player,
                                       const HistoryKind& kind = {}) const = 0;
  /** Narrows the gap to end before `before_ms`, or removes it when that is none. */
  virtual void narrow_gap(std::string_view player, const HistoryKind& kind, const HistoryGap& gap,
                          std::optional<std::int64_t> before_ms) = 0;

  /** Keeps the lifetime statistics of a success statistics answer as a snapshot. */
  virtual void add_snapshot(std::string_view player, const HistoryKind& kind, std::int64_t taken_at,
                            const boost::json::value& stats) = 0;
  /** The player's snapshots of every kind, oldest first. */
  virtual std::vector<LifetimeSnapshot> snapshots(std::string_view player) const = 0;

  /** Calls `visit` for each match of `player`, newest end first. */
  virtual void for_each_match(std::string_view player,
                              const std::function<void(const ArchivedMatch&)>& visit) const = 0;
  /** Calls `visit` for each archived match, by player (byte order), newest end first. */
  virtual void for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const = 0;
  /** The whole match as archived (JSON text). */
  virtual std::optional<std::string> match_json(std::string_view player, std::string_view match_id,
                                                const HistoryKind& kind = {}) const = 0;

  /** Keeps the lobby of a whole-match answer; returns why the answer gives none. */
  virtual std::optional<std::string> add_lobby(const HistoryKind& kind, std::string_view match_id,
                                               std::int64_t fetched_at,
                                               const boost::json::value& answer) = 0;
  /** Keeps the lobby as missing for `reason`, unless one is kept. */
  virtual void add_missing_lobby(const HistoryKind& kind, std::string_view match_id,
                                 std::int64_t fetched_at, std::string_view reason) = 0;
  virtual bool has_lobby(const HistoryKind& kind, std::string_view match_id) const = 0;
  virtual std::optional<std::string> missing_lobby(const HistoryKind& kind,
                                                   std::string_view match_id) const = 0;
  virtual std::vector<LobbyPlayer> lobby_players(const HistoryKind& kind,
                                                 std::string_view match_id) const = 0;
  /** What for_each_lobby calls for each lobby: its history, its match id and its players. */
  using LobbyVisit = std::function<void(const HistoryKind& kind, const std::string& match_id,
                                        const std::vector<LobbyPlayer>& players)>;
  /** Calls `visit` for each kept lobby of the player's matches, in for_each_match's order. */
  virtual void for_each_lobby(std::string_view player, const LobbyVisit& visit) const = 0;
  /** The player's matches of `kind` without a kept lobby, newest end first, at most `limit`. */
  virtual std::vector<std::string> matches_without_lobby(std::string_view player,
                                                         const HistoryKind& kind,
                                                         std::size_t limit) const = 0;
  /** The number of kept lobbies. */
  virtual std::int64_t lobby_count() const = 0;

  /** Every archived player key, in byte order. */
  virtual std::vector<std::string> players() const = 0;
  /** The number of matches archived for `player` (of the history `kind`), or in all. */
  virtual std::int64_t count(std::string_view player) const = 0;
  virtual std::int64_t count(std::string_view player, const HistoryKind& kind) const = 0;
  virtual std::int64_t count() const = 0;

 protected:
  ArchiveStore() = default;
  ArchiveStore(const ArchiveStore&) = default;
  ArchiveStore& operator=(const ArchiveStore&) = default;
  ArchiveStore(ArchiveStore&&) = default;
  ArchiveStore& operator=(ArchiveStore&&) = default;
};

}  // namespace velmora::tool
