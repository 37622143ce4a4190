/*
 * Turns platform and title values into fixed path segments and refuses platforms that player
 * operations cannot use. Each switch leaves from inside its matching case, so code after it runs
 * for values outside the enumeration. The segments are views of string literals and stay valid for
 * the whole run.
 */
#include "velmora/platforms.hpp"

#include "velmora/error.hpp"

namespace velmora {

std::string_view path_segment(platforms platform) {
  switch (platform) {
    case platforms::All:
      return "all";
    case platforms::Activision:
      return "acti";
    case platforms::Battlenet:
      return "battle";
    case platforms::PSN:
      return "psn";
    case platforms::Steam:
      return "steam";
    case platforms::Uno:
      return "uno";
    case platforms::XBOX:
      return "xbl";
  }
  // A cast can give an enum class a value without a name: static_cast<platforms>(99) matches no
  // case and ends here.
  throw InvalidPlatform("Invalid platform, use platform class!");
}

std::string_view path_segment(games game) {
  switch (game) {
    case games::ColdWar:
      return "cw";
    case games::ModernWarfare:
      return "mw";
    case games::ModernWarfare2:
      return "mw2";
    case games::Vanguard:
      return "vg";
    case games::Warzone:
      return "wz";
    case games::Warzone2:
      return "wz2";
  }
  throw Error("Invalid game, use games class!");
}

void require_player_platform(platforms platform) {
  switch (platform) {
    case platforms::Activision:
    case platforms::Battlenet:
    case platforms::Uno:
    case platforms::All:
    case platforms::PSN:
    case platforms::XBOX:
      return;
    case platforms::Steam:
      throw InvalidPlatform("Steam cannot be used till further updates.");
  }
  throw InvalidPlatform("Invalid platform, use platform class!");
}

}  // namespace velmora
