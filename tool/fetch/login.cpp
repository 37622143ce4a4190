#include "tool/fetch/login.hpp"

#include "tool/cli/console.hpp"
#include "tool/fetch/core_dumps.hpp"
#include "tool/fetch/session_cookie.hpp"
#include "tool/store/files.hpp"

namespace velmora::tool {

std::string log_in(velmora::API& api, const std::optional<std::string>& player_name,
                   Progress* progress) {
  ensure_output_directory();
  // The session cookie stays in memory from here on; no core file may hold it.
  disable_core_dumps();
  const std::string cookie = obtain_session_cookie();
  std::string player = player_name && !player_name->empty() ? *player_name : ask(kPlayerPrompt);
  if (progress != nullptr) progress->step("Logging in");
  log_in_with_cookie(api, cookie);
  return player;
}

}  // namespace velmora::tool
