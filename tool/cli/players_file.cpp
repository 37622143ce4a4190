/*
 * Turns the text of a players file into a list of players, or throws at the first word it cannot
 * accept. parse_players_file cuts the text into lines, words_of cuts a line into words without its
 * comment, and a LineReader made for that line turns the words into a player. The LineReader
 * carries the file name and line number so that its failures can name their place.
 */
#include "tool/cli/players_file.hpp"

#include <optional>

#include "tool/cli/terminal_text.hpp"
#include "velmora/internal/ascii.hpp"

namespace velmora::tool {
namespace {

// The words of a line up to a word that begins with "#".
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    // "\r" counts as a blank, so a line ending in CRLF leaves no stray character on its last word.
    const std::size_t begin = line.find_first_not_of(" \t\r\v\f", start);
    if (begin == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t\r\v\f", begin);
    if (end == std::string_view::npos) end = line.size();
    if (line[begin] == '#') break;
    words.emplace_back(line.substr(begin, end - begin));
    start = end;
  }
  return words;
}

class LineReader {
 public:
  LineReader(std::string_view file, std::size_t number) : file_(file), number_(number) {}

  [[noreturn]] void fail(const std::string& problem) const {
    throw PlayersFileError(std::string(file_) + ":" + std::to_string(number_) + ": " + problem);
  }

  // The player of the line's words (not empty).
  GroupPlayer player(const std::vector<std::string>& words, const TitleChoice& defaults) const {
    GroupPlayer player{words.front(), defaults};
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string option = words[i];
      std::optional<std::string> value;
      // "--network=psn" gives the option "--network" and the value "psn"; "--title=" gives an
      // empty value, which is still a value and so does not take the next word.
      if (const std::size_t equals = option.find('='); equals != std::string::npos) {
        value = option.substr(equals + 1);
        option.resize(equals);
      }
      if (option != "--title" && option != "--network") {
        fail("'" + terminal_text(option) + "' is no --title or --network (one player a line)");
      }
      if (!value) {
        // Checked before ++i, which would otherwise run past the last word.
        if (i + 1 == words.size()) fail(option + " needs a word");
        value = words[++i];
      }
      if (option == "--title") {
        player.choice.title = title_of(*value);
      } else {
        player.choice.network = network_of(*value);
      }
    }
    return player;
  }

 private:
  velmora::games title_of(const std::string& word) const {
    if (const auto title = title_named(word)) return *title;
    fail("invalid title '" + terminal_text(word) + "' (choose from " + listed_words(kTitleNames) +
         ")");
  }

  velmora::platforms network_of(const std::string& word) const {
    // Asked before the lookup so that steam gets a message of its own.
    if (ascii_equal_ignore_case(word, kSteamWord)) fail("the steam network is not supported");
    if (const auto network = network_named(word)) return *network;
    fail("invalid network '" + terminal_text(word) + "' (choose from " +
         listed_words(kNetworkNames) + ")");
  }

  std::string_view file_;
  std::size_t number_;
};

}  // namespace

std::vector<GroupPlayer> parse_players_file(std::string_view text, std::string_view file,
                                            const TitleChoice& defaults) {
  std::vector<GroupPlayer> players;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Blank and comment lines count too, so the number matches the file.
    ++number;
    const std::vector<std::string> words = words_of(text.substr(start, end - start));
    if (!words.empty()) players.push_back(LineReader(file, number).player(words, defaults));
    // Without a last line break, `end` is the size of the text and `start` passes it, which ends
    // the loop.
    start = end + 1;
  }
  if (players.empty()) throw PlayersFileError(std::string(file) + " names no player");
  return players;
}

}  // namespace velmora::tool
