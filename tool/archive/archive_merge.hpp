// File: who a player is and what a merge does, the rules every archive follows.
//
// The rules are the archive's (see MatchArchive::merge and settle_player):
// a page's matches go to the player of their account, spellings become
// aliases, the key takes the API's spelling, a full page newer than every
// archived match leaves a gap. They are written once here over the few row
// operations a back end provides (ArchiveRows), each in SQL of its own
// database, so that the SQLite file and a shared PostgreSQL database file
// every match under the same player.
#pragma once

#include <boost/json/array.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "tool/archive/archive_store.hpp"

namespace velmora::tool {

/** The row operations of a back end, each in the caller's transaction. */
class ArchiveRows {
 public:
  virtual ~ArchiveRows() = default;

  /** The archive's place for messages ("match archive " + this). */
  virtual std::string location() const = 0;

  virtual std::optional<std::string> player_of_account(const std::string& account) = 0;
  virtual std::optional<std::string> player_of_alias(const std::string& alias) = 0;
  virtual std::optional<std::string> account_of_player(const std::string& player) = 0;
  virtual bool has_player(const std::string& player) = 0;
  virtual void add_player(const std::string& player) = 0;
  /** Gives the player a new key; every row of the player follows. */
  virtual void rename_player(const std::string& player, const std::string& renamed) = 0;
  /** Sets the player's account when it has none yet. */
  virtual void set_account(const std::string& player, const std::string& account) = 0;
  virtual void set_request_name(const std::string& player, const std::string& name) = 0;
  /** Adds `alias` of `player` unless the alias is known (of anyone) already. */
  virtual void add_alias(const std::string& alias, const std::string& player) = 0;

  /** The end of the player's newest match of `kind` that is a match time, milliseconds. */
  virtual std::optional<std::int64_t> newest_end_ms(const std::string& player,
                                                    const HistoryKind& kind) = 0;
  /** Adds the row of a match the player has not got; false (nothing changed) when it has. */
  virtual bool add_match(const ArchivedMatch& row, const std::string& json) = 0;
  /** Replaces the row of a match the player has. */
  virtual void update_match(const ArchivedMatch& row, const std::string& json) = 0;
  /** Keeps `gap`, or widens the kept gap of the same start to its end. */
  virtual void widen_gap(const std::string& player, const HistoryKind& kind,
                         const HistoryGap& gap) = 0;
};

/**
 * settle_player() on `rows`: the key of the player `sighting` names, with
 * the account `account` and the name `match_name` the matches give, when
 * known. Throws ArchiveError.
 */
std::string settle_in(ArchiveRows& rows, const PlayerSighting& sighting,
                      const std::optional<std::string>& account,
                      const std::optional<std::string>& match_name);

/**
 * merge() of `matches` (at most kMaxMatchesPerMerge, checked by the caller)
 * on `rows`, in the caller's transaction.
 */
MergeCounts merge_in(ArchiveRows& rows, const PlayerSighting& sighting,
                     const boost::json::array& matches, const HistoryKind& kind);

/** Whether two spellings may name one player: one name in any letter case, one "#number". */
bool may_name_one_player(std::string_view a, std::string_view b);

}  // namespace velmora::tool
