/*
 * Translates between command-line words and the library's enumerations by walking the tables in
 * the header, in either direction. Word lookups return nothing for an unknown word, while lookups
 * by enumeration value fall back to the library's path segment, so they still have a name for a
 * value outside the tables. subdirectory_name builds on the word lookups.
 */
#include "tool/cli/title_choice.hpp"

#include "velmora/internal/ascii.hpp"

namespace velmora::tool {

std::optional<velmora::games> title_named(std::string_view word) {
  for (const TitleName& name : kTitleNames) {
    // The whole word has to match; display names such as "Modern Warfare" are not looked at.
    if (ascii_equal_ignore_case(name.word, word)) return name.title;
  }
  return std::nullopt;
}

std::optional<velmora::platforms> network_named(std::string_view word) {
  for (const NetworkName& name : kNetworkNames) {
    if (ascii_equal_ignore_case(name.word, word)) return name.network;
  }
  return std::nullopt;
}

std::string_view title_word(velmora::games title) {
  for (const TitleName& name : kTitleNames) {
    if (name.title == title) return name.word;
  }
  return velmora::path_segment(title);
}

std::string_view title_display_name(velmora::games title) {
  for (const TitleName& name : kTitleNames) {
    if (name.title == title) return name.display;
  }
  return velmora::path_segment(title);
}

std::string_view history_display_name(velmora::games title) {
  for (const TitleName& name : kTitleNames) {
    if (name.title == title) return name.matches;
  }
  return velmora::path_segment(title);
}

std::string_view network_word(velmora::platforms network) {
  for (const NetworkName& name : kNetworkNames) {
    if (name.network == network) return name.word;
  }
  return velmora::path_segment(network);
}

std::string subdirectory_name(const TitleChoice& choice) {
  const TitleChoice defaults;
  // The default must leave here, or it would be named "mw" and its files would move out of the
  // data directory itself.
  if (choice == defaults) return "";
  std::string name(title_word(choice.title));
  // The title's word stays in front even when only the network differs, as in "mw-psn".
  if (choice.network != defaults.network) {
    name += '-';
    name += network_word(choice.network);
  }
  return name;
}

}  // namespace velmora::tool
