// File: which game title and which account network a command works with.
//
// The command line names them in words of its own (--title wz, --network psn);
// here those words meet the library's enumerations. The defaults, Modern
// Warfare (2019) and the Activision ID, are what the tool did before the
// choice existed, and keep its files where they always were.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/platforms.hpp"

namespace velmora::tool {

/** A title and a network; default-made, it is the tool's default. */
struct TitleChoice {
  velmora::games title = velmora::games::ModernWarfare;
  velmora::platforms network = velmora::platforms::Activision;

  bool operator==(const TitleChoice&) const = default;
};

/**
 * One value of --title: its word, the library's title, the name people know
 * and what people call the matches of its match history.
 */
struct TitleName {
  std::string_view word;
  velmora::games title;
  std::string_view display;
  std::string_view matches;
};

/** The values of --title, the default first. */
inline constexpr std::array<TitleName, 6> kTitleNames{{
    {"mw", velmora::games::ModernWarfare, "Modern Warfare", "Modern Warfare multiplayer"},
    {"wz", velmora::games::Warzone, "Warzone", "Warzone"},
    {"mw2", velmora::games::ModernWarfare2, "Modern Warfare II", "Modern Warfare II multiplayer"},
    {"wz2", velmora::games::Warzone2, "Warzone 2", "Warzone 2"},
    {"cw", velmora::games::ColdWar, "Cold War", "Cold War multiplayer"},
    {"vg", velmora::games::Vanguard, "Vanguard", "Vanguard multiplayer"},
}};

/** One value of --network: its word, the library's platform and the name people know. */
struct NetworkName {
  std::string_view word;
  velmora::platforms network;
  std::string_view display;
};

/** The values of --network, the default first. */
inline constexpr std::array<NetworkName, 4> kNetworkNames{{
    {"activision", velmora::platforms::Activision, "Activision ID"},
    {"battle", velmora::platforms::Battlenet, "Battle.net"},
    {"psn", velmora::platforms::PSN, "PlayStation Network"},
    {"xbl", velmora::platforms::XBOX, "Xbox Live"},
}};

/** The word that names the platform Steam, which the library refuses. */
inline constexpr std::string_view kSteamWord = "steam";

/** The title a --title word names, if any; letter case does not matter ("WZ" is "wz"). */
std::optional<velmora::games> title_named(std::string_view word);

/**
 * The network a --network word names, if any, letter case aside (not Steam:
 * see kSteamWord).
 */
std::optional<velmora::platforms> network_named(std::string_view word);

/** The --title word of a title ("wz"). */
std::string_view title_word(velmora::games title);

/** The name people know a title by ("Warzone"). */
std::string_view title_display_name(velmora::games title);

/**
 * What people call the matches of a title's match history, the words before
 * "matches" in a line that counts them: "Warzone", "Modern Warfare
 * multiplayer".
 */
std::string_view history_display_name(velmora::games title);

/** The --network word of a network ("psn"). */
std::string_view network_word(velmora::platforms network);

/**
 * The folder inside the data directory that keeps the files of a choice: ""
 * for the default (the data directory itself), the title's word when only
 * the title differs ("wz"), else the title's and the network's words joined by
 * a hyphen ("mw-psn", "wz-xbl").
 */
std::string subdirectory_name(const TitleChoice& choice);

/** The words of a table, joined by ", " ("mw, wz, mw2, wz2, cw, vg"). */
template <typename Names>
std::string listed_words(const Names& names) {
  std::string listed;
  for (const auto& name : names) {
    if (!listed.empty()) listed += ", ";
    listed += name.word;
  }
  return listed;
}

}  // namespace velmora::tool
