// File: the players of a --players file, for one run over a group.
//
// One player per line, optionally followed by the words of --title and
// --network for that player ("Rook#81 --title wz", "rook --network=psn");
// "#" begins a comment only at the start of a word, since Activision IDs
// carry a "#number" ("Kestrel#4820175 # our captain"). Blank lines are left
// out. The file is read whole and checked before anything is asked of the
// API, so a typing error fails the run with its line number.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tool/cli/title_choice.hpp"

namespace velmora::tool {

/** One line of a players file. */
struct GroupPlayer {
  std::string name;
  /** The line's --title and --network, the command line's `defaults` where it has none. */
  TitleChoice choice;

  bool operator==(const GroupPlayer&) const = default;
};

/** A line of a players file that is none; the message names the line. */
class PlayersFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/**
 * The players of the text of a players file named `file` (for messages), in
 * the file's order; `defaults` are the command line's title and network.
 * Throws PlayersFileError naming the file and line for a word that is no
 * --title or --network with a listed word, for steam, and for a file
 * without players.
 */
std::vector<GroupPlayer> parse_players_file(std::string_view text, std::string_view file,
                                            const TitleChoice& defaults = {});

}  // namespace velmora::tool
