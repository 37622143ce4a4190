#include "tool/fetch/login.hpp"

#include "tool/cli/console.hpp"
#include "tool/fetch/core_dumps.hpp"
#include "tool/fetch/session_cookie.hpp"
#include "tool/store/files.hpp"
#include "velmora/internal/ascii.hpp"

namespace velmora::tool {

std::string log_in(velmora::API& api, const std::optional<std::string>& player_name,
                   Progress* progress, bool logged_in) {
  ensure_output_directory();
  // Blanks around a name are no part of it (a name copied with a space would
  // be sent as %20 and not found), as around the cookie.
  const std::string given(player_name ? strip_ascii_whitespace(*player_name) : "");
  if (logged_in && !given.empty()) return given;
  // The session cookie stays in memory from here on; no core file may hold it.
  disable_core_dumps();
  const std::string cookie = obtain_session_cookie();
  const std::string player =
      !given.empty() ? given : std::string(strip_ascii_whitespace(ask(kPlayerPrompt)));
  if (progress != nullptr) progress->step("Logging in");
  log_in_with_cookie(api, cookie);
  return player;
}

}  // namespace velmora::tool
