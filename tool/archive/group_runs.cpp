#include "tool/archive/group_runs.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>

#include "tool/archive/archived_fetch.hpp"
#include "tool/archive/backfill.hpp"
#include "tool/cli/command_line.hpp"
#include "tool/cli/terminal_text.hpp"
#include "velmora/common.hpp"

namespace velmora::tool {
namespace {

// What one player's turn did: its line's text after the name, or why it failed.
struct Turn {
  std::string done;
  std::vector<std::string> failures;
};

// Runs `turn` for each player, the first one logging in; writes the lines and
// gathers the failures, each named by its player.
std::vector<std::string> each_player(
    const std::vector<GroupPlayer>& players, Settings settings, std::ostream& out,
    const std::function<Turn(const GroupPlayer&, const Settings&)>& turn) {
  std::vector<std::string> failures;
  for (const GroupPlayer& player : players) {
    const std::string name = terminal_text(player.name);
    Turn result;
    try {
      result = turn(player, settings);
    } catch (const std::exception& error) {
      // Without a session no player's turn can go better: the run ends.
      if (!velmora::Common::loggedIn()) throw;
      result.failures.push_back(failure_text(error));
    }
    settings.logged_in = velmora::Common::loggedIn();
    if (result.failures.empty()) {
      out << result.done << std::endl;
      continue;
    }
    out << name << ": failed: " << one_line(result.failures.front()) << std::endl;
    for (const std::string& failure : result.failures) failures.push_back(name + ": " + failure);
  }
  return failures;
}

}  // namespace

std::vector<std::string> fetch_group(velmora::API& api, const std::vector<GroupPlayer>& players,
                                     const FetchSelection& selection, Settings settings,
                                     std::ostream& out) {
  return each_player(players, settings, out, [&](const GroupPlayer& player, const Settings& now) {
    FetchSelection own = selection;
    own.title_choice = player.choice;
    std::string archived;
    Turn turn;
    turn.failures = fetch_and_archive(api, player.name, own, now, &archived);
    turn.done = terminal_text(player.name) + ": " + (archived.empty() ? "fetched." : archived);
    return turn;
  });
}

std::vector<std::string> backfill_group(velmora::API& api, const std::vector<GroupPlayer>& players,
                                        Settings settings, std::ostream& out) {
  return each_player(players, settings, out, [&](const GroupPlayer& player, const Settings& now) {
    std::ostringstream summary;
    backfill_command(api, player.name, player.choice, now, summary);
    std::string line = summary.str();
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return Turn{line, {}};
  });
}

}  // namespace velmora::tool
