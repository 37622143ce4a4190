/*
 * Builds the request targets and the answer wrapper by joining strings, with no escaping or
 * checking. The path functions hand their result to api_target, so callers must pass parts already
 * spelled as a URL has them, such as "Name%231" for "Name#1": the fake server compares targets as
 * whole strings.
 */
#include "tests/support/fake_api_answers.hpp"

namespace velmora::testing {

std::string stats_path(const std::string& game, const std::string& platform,
                       const std::string& type, const std::string& gamer) {
  // For "mw", "uno", "mp" and the default gamer the path is
  // /stats/cod/v1/title/mw/platform/uno/gamer/Name%231/profile/type/mp.
  return api_target("/stats/cod/v1/title/" + game + "/platform/" + platform + "/gamer/" + gamer +
                    "/profile/type/" + type);
}

std::string matches_path(const std::string& game, const std::string& platform,
                         const std::string& type, const std::string& gamer) {
  return api_target("/crm/cod/v2/title/" + game + "/platform/" + platform + "/gamer/" + gamer +
                    "/matches/" + type + "/start/0/end/0/details");
}

std::string lobby_path(const std::string& id, const std::string& game, const std::string& platform,
                       const std::string& type) {
  return api_target("/crm/cod/v2/title/" + game + "/platform/" + platform + "/fullMatch/" + type +
                    "/" + id + "/en");
}

std::string season_loot_path(const std::string& game, const std::string& platform,
                             const std::string& gamer) {
  return api_target("/loot/title/" + game + "/platform/" + platform + "/gamer/" + gamer +
                    "/status/en");
}

std::string map_list_path(const std::string& game, const std::string& platform) {
  // The game type is fixed to mp here, unlike in the paths that take a `type`.
  return api_target("/ce/v1/title/" + game + "/platform/" + platform +
                    "/gameType/mp/communityMapData/availability");
}

std::string success(const std::string& data) {
  // `data` is pasted in as it is, so it must be a whole JSON value: "[]" gives
  // {"status":"success","data":[]}, while an empty string gives broken JSON.
  return R"({"status":"success","data":)" + data + "}";
}

}  // namespace velmora::testing
