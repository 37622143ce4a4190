// File: the match archive in a PostgreSQL database, shared by a group of players.
//
// The same archive as MatchArchive's SQLite file, behind the same interface
// (ArchiveStore), for players who fetch on several machines into one history:
// the tables have the same columns and keys, and every merge follows the same
// rules (archive_merge.hpp). Many runs may write at once. A merge is one
// SERIALIZABLE transaction, so two runs merging the same matches store each
// once per player; one that loses a race (a serialization failure, a
// deadlock, a key the other took first) is run again after a random pause,
// for as long as kRetryWindow. The schema's version is kept in the table velmora_archive; the first
// run on an empty database makes the tables, under an advisory lock so that
// two first runs do not collide. A database with tables of another program is
// refused before anything is written.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tool/archive/archive_store.hpp"

namespace velmora::tool {

class PostgresArchive : public ArchiveStore {
 public:
  /** The schema version of the tables; a database of a newer one is refused. */
  static constexpr int kSchemaVersion = 1;
  /**
   * How long a transaction that keeps losing races with other runs is tried
   * again. Two runs merging the same pages at once lose to each other often
   * (a count of attempts ran out on a loaded machine); time is the bound.
   */
  static constexpr std::chrono::seconds kRetryWindow{60};

  /**
   * Connects to the database `uri` names (a postgresql:// URI; ~/.pgpass,
   * PGPASSWORD and the PG* variables count as for psql) and makes the tables
   * when it has none. Throws ArchiveError naming the URI without its password.
   */
  explicit PostgresArchive(std::string uri);
  /**
   * Connects for reading only: the session's transactions are read only. A
   * database without the tables reads as an empty archive (the tables are
   * made in a transaction that is never committed).
   */
  static PostgresArchive open_for_reading(std::string uri);

  ~PostgresArchive() override;
  PostgresArchive(PostgresArchive&&) noexcept;
  PostgresArchive& operator=(PostgresArchive&&) noexcept;

  std::string location() const override;
  bool created() const override;

  using ArchiveStore::merge;
  MergeCounts merge(const PlayerSighting& sighting, const boost::json::value& history,
                    const HistoryKind& kind = {}) override;
  std::string settle_player(const PlayerSighting& sighting) override;

  std::optional<std::string> find_player(std::string_view name) const override;
  std::optional<std::string> request_name(std::string_view player) const override;
  std::optional<std::string> account_id(std::string_view player) const override;
  std::vector<std::string> aliases(std::string_view player) const override;

  std::optional<std::int64_t> oldest_end_ms(std::string_view player,
                                            const HistoryKind& kind = {}) const override;
  std::optional<std::int64_t> newest_end_ms(std::string_view player,
                                            const HistoryKind& kind = {}) const override;
  std::vector<HistoryGap> gaps(std::string_view player,
                               const HistoryKind& kind = {}) const override;
  void narrow_gap(std::string_view player, const HistoryKind& kind, const HistoryGap& gap,
                  std::optional<std::int64_t> before_ms) override;

  void add_snapshot(std::string_view player, const HistoryKind& kind, std::int64_t taken_at,
                    const boost::json::value& stats) override;
  std::vector<LifetimeSnapshot> snapshots(std::string_view player) const override;

  void for_each_match(std::string_view player,
                      const std::function<void(const ArchivedMatch&)>& visit) const override;
  void for_each_match(const std::function<void(const ArchivedMatch&)>& visit) const override;
  std::optional<std::string> match_json(std::string_view player, std::string_view match_id,
                                        const HistoryKind& kind = {}) const override;

  std::optional<std::string> add_lobby(const HistoryKind& kind, std::string_view match_id,
                                       std::int64_t fetched_at,
                                       const boost::json::value& answer) override;
  void add_missing_lobby(const HistoryKind& kind, std::string_view match_id,
                         std::int64_t fetched_at, std::string_view reason) override;
  bool has_lobby(const HistoryKind& kind, std::string_view match_id) const override;
  std::optional<std::string> missing_lobby(const HistoryKind& kind,
                                           std::string_view match_id) const override;
  std::vector<LobbyPlayer> lobby_players(const HistoryKind& kind,
                                         std::string_view match_id) const override;
  void for_each_lobby(std::string_view player, const LobbyVisit& visit) const override;
  std::vector<std::string> matches_without_lobby(std::string_view player, const HistoryKind& kind,
                                                 std::size_t limit) const override;
  std::int64_t lobby_count() const override;

  std::vector<std::string> players() const override;
  std::int64_t count(std::string_view player) const override;
  std::int64_t count(std::string_view player, const HistoryKind& kind) const override;
  std::int64_t count() const override;

 private:
  struct Impl;
  explicit PostgresArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::tool
