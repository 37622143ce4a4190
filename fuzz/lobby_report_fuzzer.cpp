// Fuzzes the way from a whole-match answer to the report on any JSON value:
// the value is kept as the lobby of a multiplayer and of a Warzone match of
// an in-memory archive that holds those matches of one player, read back
// one lobby at a time and all in one go, and made into the report page with
// the lobbies' parts. Whatever the server sent, the archive keeps no more
// players than a lobby holds, the bulk read gives what the single reads
// give, the page has no script but its own, and every name and team of the
// lobby is on the page as escaped text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "tool/archive/match_archive.hpp"
#include "tool/report/html.hpp"
#include "tool/report/match_lobbies.hpp"
#include "tool/report/page.hpp"
#include "velmora/json.hpp"
#include "velmora/response_record.hpp"

namespace {

namespace json = boost::json;
using velmora::fuzz::require;
using velmora::tool::ArchivedMatch;
using velmora::tool::HistoryKind;
using velmora::tool::LobbyPlayer;

// A fixed moment for the page's header (2026-12-03 22:40 UTC).
constexpr std::int64_t kMadeAt = 1796337600;
constexpr std::string_view kPlayer = "Kestrel#4820175";

// The match id the answer's first player names, as lobby_of_answer reads it; "1" otherwise.
std::string match_id_of(const json::value& input) {
  const json::object* data = velmora::success_data(input);
  const json::value* all = data != nullptr ? data->if_contains("allPlayers") : nullptr;
  const json::array* players = all != nullptr ? all->if_array() : nullptr;
  const json::object* first =
      players != nullptr && !players->empty() ? players->front().if_object() : nullptr;
  const json::value* id = first != nullptr ? first->if_contains("matchID") : nullptr;
  if (id != nullptr && id->is_string()) return std::string(id->get_string());
  if (id != nullptr && id->is_int64()) return std::to_string(id->get_int64());
  return "1";
}

// A page of the player's history holding the one match `id`.
json::value history_of(const std::string& id, std::string_view mode) {
  return json::object{
      {"status", "success"},
      {"data",
       json::object{
           {"matches",
            json::array{json::object{
                {"matchID", id},
                {"utcStartSeconds", 1796330000},
                {"utcEndSeconds", 1796330600},
                {"mode", mode},
                {"map", "mp_crash"},
                {"result", "win"},
                {"player", json::object{{"username", "Kestrel"}, {"uno", "77"}}},
                {"playerStats",
                 json::object{{"kills", 10}, {"deaths", 5}, {"score", 2000}, {"teamPlacement", 3}}},
            }}}}}};
}

// Every name and team of the lobby is on its scoreboard as escaped text.
void check_escaped(const std::string& page, const std::vector<LobbyPlayer>& players) {
  for (const LobbyPlayer& player : players) {
    const std::string name = player.username.empty() ? "(no name)" : player.username;
    require(page.find(velmora::tool::escape_html(name).text()) != std::string::npos,
            "a lobby's name is not on its scoreboard as text");
    require(player.team.empty() ||
                page.find(velmora::tool::escape_html(player.team).text()) != std::string::npos,
            "a lobby's team is not on its scoreboard as text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  json::value input;
  try {
    input = velmora::parse_json(velmora::fuzz::as_text(data, size));
  } catch (const velmora::JsonError&) {
    return 0;
  }
  const std::string id = match_id_of(input);
  velmora::tool::MatchArchive archive(":memory:");
  const HistoryKind multiplayer{}, warzone{"mw", "wz"};
  archive.merge(kPlayer, history_of(id, "war"), multiplayer);
  archive.merge(kPlayer, history_of(id, "br_brquads"), warzone);
  for (const HistoryKind& kind : {multiplayer, warzone}) {
    const std::optional<std::string> refused = archive.add_lobby(kind, id, kMadeAt, input);
    require(refused.has_value() != archive.has_lobby(kind, id), "a lobby kept and refused");
    require(archive.lobby_players(kind, id).size() <= velmora::tool::kMaxLobbyPlayers,
            "a lobby larger than any");
  }
  const std::string key = *archive.find_player(kPlayer);
  std::size_t visited = 0;
  archive.for_each_lobby(key, [&](const HistoryKind& kind, const std::string& match_id,
                                  const std::vector<LobbyPlayer>& players) {
    ++visited;
    require(players == archive.lobby_players(kind, match_id), "the bulk read differs");
  });
  require(visited == static_cast<std::size_t>(archive.has_lobby(multiplayer, id)) +
                         static_cast<std::size_t>(archive.has_lobby(warzone, id)),
          "the bulk read visits another number of lobbies");

  std::vector<ArchivedMatch> matches;
  archive.for_each_match(key, [&matches](const ArchivedMatch& match) { matches.push_back(match); });
  std::vector<velmora::tool::PlayerReport> players = velmora::tool::reports_by_player(matches);
  require(players.size() == 1, "the archive holds another player");
  players.front().lobbies = velmora::tool::read_match_lobbies(archive, key, matches);
  const std::string page = velmora::tool::report_page(players, kMadeAt);
  std::size_t scripts = 0;
  for (std::size_t at = page.find("<script"); at != std::string::npos;
       at = page.find("<script", at + 1)) {
    ++scripts;
  }
  require(scripts == 4, "the page has a script element of the lobby's");
  check_escaped(page, archive.lobby_players(multiplayer, id));
  return 0;
}
