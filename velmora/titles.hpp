// File: the six title classes of the web client.
//
// Each names the title and mode path segments of its game. The two Warzone
// titles have no season loot or map list in the API, so they refuse those
// operations with InvalidEndpoint before anything is sent.
#pragma once

#include "velmora/export.hpp"
#include "velmora/game_data.hpp"

namespace velmora {

/** Warzone: title "mw", mode "wz"; no seasonLoot or mapList. */
class VELMORA_EXPORT WZ : public GameDataCommons {
 public:
  std::string_view game() const override { return "mw"; }
  std::string_view type() const override { return "wz"; }
  /** Throws InvalidEndpoint when awaited, whatever the arguments. */
  boost::asio::awaitable<boost::json::value> seasonLootAsync(platforms platform,
                                                             std::string gamertag) override;
  /** Throws InvalidEndpoint when awaited, whatever the arguments. */
  boost::asio::awaitable<boost::json::value> mapListAsync(platforms platform) override;
};

/** Warzone 2: title "mw2", mode "wz2"; no seasonLoot or mapList. */
class VELMORA_EXPORT WZ2 : public GameDataCommons {
 public:
  std::string_view game() const override { return "mw2"; }
  std::string_view type() const override { return "wz2"; }
  /** Throws InvalidEndpoint when awaited, whatever the arguments. */
  boost::asio::awaitable<boost::json::value> seasonLootAsync(platforms platform,
                                                             std::string gamertag) override;
  /** Throws InvalidEndpoint when awaited, whatever the arguments. */
  boost::asio::awaitable<boost::json::value> mapListAsync(platforms platform) override;
};

/** Modern Warfare (2019): title "mw", mode "mp". */
class VELMORA_EXPORT MW : public GameDataCommons {
 public:
  std::string_view game() const override { return "mw"; }
  std::string_view type() const override { return "mp"; }
};

/** Cold War: title "cw", mode "mp". */
class VELMORA_EXPORT CW : public GameDataCommons {
 public:
  std::string_view game() const override { return "cw"; }
  std::string_view type() const override { return "mp"; }
};

/** Vanguard: title "vg", mode "mp". */
class VELMORA_EXPORT VG : public GameDataCommons {
 public:
  std::string_view game() const override { return "vg"; }
  std::string_view type() const override { return "mp"; }
};

/** Modern Warfare II: title "mw2", mode "mp". */
class VELMORA_EXPORT MW2 : public GameDataCommons {
 public:
  std::string_view game() const override { return "mw2"; }
  std::string_view type() const override { return "mp"; }
};

}  // namespace velmora
