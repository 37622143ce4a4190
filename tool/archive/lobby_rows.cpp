/*
 * Turns the parsed answer to a whole-match request into a Lobby, or into a text that says why
 * there is none. lobby_of_answer checks from the outside in: the success record, the list of
 * players, its length, the match that entries name, and last the size of the JSON text. Each entry
 * that is an object goes through player_of_entry, where kLobbyNumberColumns decides which key
 * fills which field. The first check that fails ends the work, and the archive itself is not
 * touched here.
 */
#include "tool/archive/lobby_rows.hpp"

#include <algorithm>
#include <boost/json/serialize.hpp>
#include <cmath>

#include "tool/archive/match_rows.hpp"
#include "velmora/json.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

std::optional<double> finite_number(const json::value* value) {
  const std::optional<double> number = velmora::number_of(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

// A missing key and a value of another type both give the empty text: {"team":5} reads like an
// object without a team.
std::string text_member(const json::object& object, std::string_view key) {
  const json::value* value = object.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

// The match id an entry names ("matchID", text or whole number), if any.
std::optional<std::string> entry_match_id(const json::object& entry) {
  const json::value* id = entry.if_contains("matchID");
  if (id == nullptr) return std::nullopt;
  if (id->is_string()) return std::string(id->get_string());
  if (id->is_int64()) return std::to_string(id->get_int64());
  if (id->is_uint64()) return std::to_string(id->get_uint64());
  // An id of another type, such as 4.5 or null, still counts as named. "?" differs from an
  // ordinary match id, so lobby_of_answer turns the answer down, while an entry without the key is
  // let through.
  return std::string("?");
}

LobbyPlayer player_of_entry(const json::value& entry) {
  LobbyPlayer player;
  const json::value* about = member_of(&entry, "player");
  if (const json::object* object = about != nullptr ? about->if_object() : nullptr) {
    player.team = text_member(*object, "team");
    player.username = text_member(*object, "username");
  }
  player.account_id = match_account(entry);
  const json::value* stats = member_of(&entry, "playerStats");
  for (const LobbyNumberColumn& number : kLobbyNumberColumns) {
    player.*number.member = finite_number(member_of(stats, number.key));
  }
  return player;
}

// One account is enough to decide: an entry with an account never equals one without, even under
// the same name and team.
bool same_player(const LobbyPlayer& a, const LobbyPlayer& b) {
  if (a.account_id || b.account_id) return a.account_id == b.account_id;
  return a.username == b.username && a.team == b.team;
}

}  // namespace

std::variant<Lobby, std::string> lobby_of_answer(const json::value& answer,
                                                 std::string_view match_id) {
  const json::object* data = success_data(answer);
  if (data == nullptr)
    return "the API answered with an error (" + error_record_message(answer) + ")";
  const json::value* all = data->if_contains("allPlayers");
  const json::array* entries = all != nullptr ? all->if_array() : nullptr;
  if (entries == nullptr || entries->empty()) return std::string("the answer lists no players");
  // Counts the raw entries, before duplicates and non-objects drop out, so the loop below compares
  // at most 200 players with each other.
  if (entries->size() > kMaxLobbyPlayers) {
    return "the answer lists " + std::to_string(entries->size()) +
           " players, more than a lobby holds (" + std::to_string(kMaxLobbyPlayers) + " at most)";
  }
  Lobby lobby;
  for (const json::value& entry : *entries) {
    if (!entry.is_object()) continue;
    if (const std::optional<std::string> id = entry_match_id(entry.get_object());
        id && *id != match_id) {
      return std::string("the answer is of another match");
    }
    LobbyPlayer player = player_of_entry(entry);
    const bool listed =
        std::any_of(lobby.players.begin(), lobby.players.end(),
                    [&](const LobbyPlayer& seen) { return same_player(seen, player); });
    if (!listed) lobby.players.push_back(std::move(player));
  }
  // The array was not empty, but [1,2] holds no object and leaves no player.
  if (lobby.players.empty()) return std::string("the answer lists no players");
  lobby.answer_json = json::serialize(answer);
  if (lobby.answer_json.size() > kMaxLobbyBytes) {
    return "the answer has " + std::to_string(lobby.answer_json.size()) +
           " bytes, more than a lobby has (" + std::to_string(kMaxLobbyBytes >> 20) +
           " MiB at most)";
  }
  return lobby;
}

}  // namespace velmora::tool
