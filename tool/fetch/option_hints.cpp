/*
 * Decides whether an error record means an unknown player, and picks at most one hint for a fetch
 * that likely lacked an option. The hint depends on the chosen network and title, on whether the
 * name holds a '#', and on the outcome the caller gathered. The network hint is tried before the
 * title hint.
 */
#include "tool/fetch/option_hints.hpp"

#include <string_view>

#include "tool/cli/terminal_text.hpp"
#include "velmora/internal/ascii.hpp"
#include "velmora/response_record.hpp"
#include "velmora/transport_error.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

bool is_warzone(velmora::games title) {
  return title == velmora::games::Warzone || title == velmora::games::Warzone2;
}

}  // namespace

bool says_player_not_found(const json::value& record) {
  if (!is_error_record(record)) return false;
  const json::object* root = record.if_object();
  const json::value* data = root != nullptr ? root->if_contains("data") : nullptr;
  const json::object* details = data != nullptr ? data->if_object() : nullptr;
  if (details == nullptr) return false;
  // A 404 settles it, but another code does not rule it out: a record with status 500 and the
  // message "user not found" still counts through the message below.
  if (const json::value* status = details->if_contains(velmora::kHttpStatusMember)) {
    if (status->is_int64() && status->get_int64() == 404) return true;
  }
  const json::value* message = details->if_contains("message");
  return message != nullptr && message->is_string() &&
         ascii_str_to_lower(message->get_string()).find("not found") != std::string::npos;
}

std::optional<std::string> missing_option_hint(const std::string& player, const TitleChoice& choice,
                                               const PlayerOutcome& outcome) {
  const std::string name = terminal_text(player);
  // Looks at the name as given, not at the form made for the terminal.
  const bool activision_id_without_number =
      choice.network == velmora::platforms::Activision && player.find('#') == std::string::npos;
  const bool warzone = is_warzone(choice.title);
  // An empty history points to the network only for Warzone; an empty multiplayer history falls
  // through to the title hint, even for a name without a number.
  if (activision_id_without_number && (outcome.not_found || (warzone && outcome.history_empty))) {
    return "hint: " + name +
           " has no #number, so it is no Activision ID; for a PlayStation, Xbox or Battle.net "
           "name add --network psn, xbl or battle";
  }
  if (!warzone && outcome.history_empty) {
    const std::string_view warzone_word =
        choice.title == velmora::games::ModernWarfare2 ? "wz2" : "wz";
    return "hint: the match history of " + name + " holds no " +
           std::string(title_display_name(choice.title)) +
           " multiplayer match; for Warzone add --title " + std::string(warzone_word);
  }
  return std::nullopt;
}

}  // namespace velmora::tool
