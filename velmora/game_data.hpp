// File: GameDataCommons, the per-title operations of the web client.
//
// A player's full statistics, combat history and its breakdown (undated or in
// a time window), one match's details, season loot and the map list. Each
// title class (velmora/titles.hpp) names only its title and mode path segments
// and, where the API lacks an endpoint for the title, refuses it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "velmora/common.hpp"
#include "velmora/export.hpp"
#include "velmora/platforms.hpp"

namespace velmora {

/**
 * Every operation returns the response record (an object with "status" and
 * "data"), whatever its status; an HTTP error status or a time-out comes back
 * as the transport error record. The resolving operations (fullData,
 * combatHistory*, breakdown*, seasonLoot) throw InvalidPlatform for Steam; all
 * throw NotLoggedIn before a successful login. The gamertag is any text, for
 * example "Name#1234567"; it is percent-encoded for the path.
 */
class VELMORA_EXPORT GameDataCommons : public Common {
 public:
  /** The title segment of the paths ("mw", "cw", ...). */
  virtual std::string_view game() const = 0;
  /** The mode segment of the paths ("mp", "wz", "wz2"). */
  virtual std::string_view type() const = 0;

  /** The player's full statistics. */
  boost::asio::awaitable<boost::json::value> fullDataAsync(platforms platform,
                                                           std::string gamertag);
  boost::json::value fullData(platforms platform, std::string gamertag);

  /** The player's recent matches with their details. */
  boost::asio::awaitable<boost::json::value> combatHistoryAsync(platforms platform,
                                                                std::string gamertag);
  boost::json::value combatHistory(platforms platform, std::string gamertag);

  /** The matches between start and end (epoch milliseconds). */
  boost::asio::awaitable<boost::json::value> combatHistoryWithDateAsync(platforms platform,
                                                                        std::string gamertag,
                                                                        std::int64_t start,
                                                                        std::int64_t end);
  boost::json::value combatHistoryWithDate(platforms platform, std::string gamertag,
                                           std::int64_t start, std::int64_t end);

  /** The breakdown of the player's recent matches. */
  boost::asio::awaitable<boost::json::value> breakdownAsync(platforms platform,
                                                            std::string gamertag);
  boost::json::value breakdown(platforms platform, std::string gamertag);

  /** The breakdown of the matches between start and end (epoch milliseconds). */
  boost::asio::awaitable<boost::json::value> breakdownWithDateAsync(platforms platform,
                                                                    std::string gamertag,
                                                                    std::int64_t start,
                                                                    std::int64_t end);
  boost::json::value breakdownWithDate(platforms platform, std::string gamertag, std::int64_t start,
                                       std::int64_t end);

  /** One match's details; the platform's own value goes into the path. */
  boost::asio::awaitable<boost::json::value> matchInfoAsync(platforms platform,
                                                            std::uint64_t matchId);
  boost::json::value matchInfo(platforms platform, std::uint64_t matchId);

  /** The player's season loot; refused (InvalidEndpoint) by the Warzone titles. */
  virtual boost::asio::awaitable<boost::json::value> seasonLootAsync(platforms platform,
                                                                     std::string gamertag);
  boost::json::value seasonLoot(platforms platform, std::string gamertag);

  /** The map list; the platform's own value goes into the path. Refused by the Warzone titles. */
  virtual boost::asio::awaitable<boost::json::value> mapListAsync(platforms platform);
  boost::json::value mapList(platforms platform);
};

}  // namespace velmora
