/*
 * Maps a title choice to the API member that serves it and to the directory that its files go
 * into.
 */
#include "tool/fetch/title_target.hpp"

#include "tool/store/paths.hpp"
#include "velmora/error.hpp"

namespace velmora::tool {

velmora::GameDataCommons& title_object(velmora::API& api, velmora::games title) {
  switch (title) {
    case velmora::games::ModernWarfare:
      return api.ModernWarfare;
    case velmora::games::Warzone:
      return api.Warzone;
    case velmora::games::ModernWarfare2:
      return api.ModernWarfare2;
    case velmora::games::Warzone2:
      return api.Warzone2;
    case velmora::games::ColdWar:
      return api.ColdWar;
    case velmora::games::Vanguard:
      return api.Vanguard;
  }
  // Reached only by a value outside the cases above, which a cast could produce.
  throw velmora::Error("no such title");
}

std::filesystem::path fetch_directory(const TitleChoice& choice) {
  const std::string folder = subdirectory_name(choice);
  // An empty folder name means the files go straight into DIR_NAME.
  if (folder.empty()) return DIR_NAME;
  return std::filesystem::path(DIR_NAME) / folder;
}

}  // namespace velmora::tool
