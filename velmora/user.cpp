/*
 * Builds the path of each account operation and hands it to sendRequest, whose record goes back to
 * the caller unchanged. The values in the path come from the arguments, from the session cookie,
 * or from the player's own identity. That identity is read from the user's file for a facade; a
 * client with its own session asks the server for it and keeps it in the session. The awaitable
 * forms hold the logic and do nothing until awaited, so a missing login or file also surfaces
 * there. The blocking forms run them to completion.
 */
#include "velmora/user.hpp"

#include <boost/json/array.hpp>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "velmora/error.hpp"
#include "velmora/internal/account_summary.hpp"
#include "velmora/internal/client.hpp"
#include "velmora/internal/path_encoding.hpp"
#include "velmora/json.hpp"

namespace velmora {
namespace {

using boost::asio::awaitable;
using internal::fill_path;
namespace json = boost::json;

// A path that names the player's first identity. The platform comes from a
// file the user wrote, so it is encoded to stay inside its own segment.
std::string identity_path(std::string_view pattern) {
  const AccountIdentity identity = USER::priv();
  const std::string platform = internal::encode_gamertag(identity.platform);
  // The gamertag goes in as it is because priv() has already encoded it. A second pass would turn
  // "%23" into "%2523".
  return fill_path(pattern, {platform, identity.gamertag});
}

// The first identity of a logged-in identities answer:
// {"status": "success", "data": {"titleIdentities": [{"platform": ..., "username": ...}]}}.
std::pair<std::string, std::string> first_identity(const json::value& record) {
  const json::value* identities = member_of(member_of(&record, "data"), "titleIdentities");
  const json::array* list = identities != nullptr ? identities->if_array() : nullptr;
  // An error record also ends here, since its "data" holds only the type and message of the
  // failure and no list.
  if (list == nullptr || list->empty()) {
    throw Error("the logged-in identities name no account: pass the platform and gamertag");
  }
  const json::value* platform = member_of(&list->front(), "platform");
  const json::value* username = member_of(&list->front(), "username");
  // Both types are checked first because get_string() itself does not check them.
  if (platform == nullptr || !platform->is_string() || username == nullptr ||
      !username->is_string()) {
    throw Error("the first logged-in identity has no platform and username texts");
  }
  return {std::string(platform->get_string()), std::string(username->get_string())};
}

// The user's file, parsed. Only a regular file is read: a FIFO or a device in
// its place would hang or never end.
json::value read_user_info(const std::string& path) {
  std::error_code error;
  // With the error_code overload a failed lookup does not throw but gives a type that is not
  // regular, so it is refused below. Links are followed, so a link to a regular file is accepted.
  const auto type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::not_found) {
    throw std::system_error(ENOENT, std::generic_category(), "cannot read " + path);
  }
  if (type != std::filesystem::file_type::regular) {
    throw Error("cannot read " + path + ": not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  // Reached by a regular file that cannot be opened, for example for want of read permission.
  if (!in) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return parse_json(text);
  } catch (const JsonError& failure) {
    // The type stays JsonError, so callers can still catch it as such; only the path is put in
    // front of the message.
    throw JsonError(path + ": " + failure.what());
  }
}

}  // namespace

json::value USER::info(std::ostream& report) {
  // The login check comes before the read, so a missing or broken file cannot hide NotLoggedIn.
  if (!loggedIn()) throw NotLoggedIn();
  const json::value user_info = read_user_info(std::string(userInfoFile));
  return internal::account_summary(user_info, report);
}

// The facade's account calls report a missing member on standard output;
// callers that want the line elsewhere pass their own stream to info().
json::value USER::info() { return info(std::cout); }

// Goes through info(), so it has the same login check and reads the file anew. The whole summary
// is built first: an identity without "accountID" fails here although no path uses that member.
AccountIdentity USER::priv() {
  const json::value summary = info();
  const json::array& identities = summary.at("identities").get_array();
  if (identities.empty()) {
    throw std::out_of_range("userInfo.json lists no identity: \"identities\" is empty");
  }
  const json::object& first = identities.front().get_object();
  // Only the gamertag is encoded here. The platform stays as the file gives it, so whoever puts it
  // into a path must encode it, as identity_path() does.
  return {std::string(first.at("platform").get_string()),
          cleanClientName(first.at("gamertag").get_string())};
}

// The request needs only the cookie, not an identity, so it cannot lead back here. If
// first_identity() throws, nothing is stored and the next call asks again.
awaitable<std::pair<std::string, std::string>> USER::logged_in_identity() {
  internal::Session& state = client()->session();
  if (!state.account_identity) {
    const json::value record = co_await loggedInIdentitiesAsync();
    std::pair<std::string, std::string> identity = first_identity(record);
    client()->session().account_identity = std::move(identity);
  }
  co_return *client()->session().account_identity;
}

// `pattern` is a view held across a suspension, so its text must outlive the operation; the
// callers pass the class's constants.
awaitable<std::string> USER::own_account_path(std::string_view pattern) {
  if (!client()->own_session()) co_return identity_path(pattern);
  // Needed even when an identity is already stored, because logged_in_identity() would return that
  // one without looking at the login.
  if (!client()->session().logged_in) throw NotLoggedIn();
  const std::pair<std::string, std::string> identity = co_await logged_in_identity();
  // Both come from the server: each is encoded to stay inside its own segment.
  co_return fill_path(
      pattern, {internal::encode_gamertag(identity.first), cleanClientName(identity.second)});
}

std::string USER::account_path(std::string_view pattern, platforms platform,
                               std::string_view gamertag) {
  const ResolvedPlayer player = helper(platform, gamertag);
  return fill_path(pattern, {std::string(path_segment(player.platform)), player.gamertag});
}

// Before any login attempt a facade has no cookie and gets std::out_of_range. After a failed
// attempt the cookie is there, so the path is built and the refusal comes later, from sendRequest.
std::string USER::cookie_path(std::string_view pattern) {
  // A client's cookie is in its session only once a login has succeeded.
  if (client()->own_session() && !client()->session().logged_in) throw NotLoggedIn();
  const std::string* token = client()->session().cookies.find("ACT_SSO_COOKIE");
  if (token == nullptr) {
    throw std::out_of_range("the cookie ACT_SSO_COOKIE is not set: no login has been attempted");
  }
  return fill_path(pattern, {internal::encode_cookie_segment(*token)});
}

awaitable<json::value> USER::friendFeedAsync() {
  std::string path = co_await own_account_path(friendFeedUrl);
  co_return co_await sendRequest(std::move(path));
}

// `gamertag` is taken by value because the body runs only when awaited, when a caller's temporary
// string could be gone. The other overloads with a gamertag do the same.
awaitable<json::value> USER::friendFeedAsync(platforms platform, std::string gamertag) {
  std::string path = account_path(friendFeedUrl, platform, gamertag);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::friendFeed(platforms platform, std::string gamertag) {
  return run_to_completion(friendFeedAsync(platform, std::move(gamertag)));
}

json::value USER::friendFeed() { return run_to_completion(friendFeedAsync()); }

awaitable<json::value> USER::eventFeedAsync() {
  std::string path = cookie_path(eventFeedUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::eventFeed() { return run_to_completion(eventFeedAsync()); }

// Also serves logged_in_identity(), which takes the first entry of this answer.
awaitable<json::value> USER::loggedInIdentitiesAsync() {
  std::string path = cookie_path(loggedInIdentitiesUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::loggedInIdentities() { return run_to_completion(loggedInIdentitiesAsync()); }

awaitable<json::value> USER::codPointsAsync() {
  std::string path = co_await own_account_path(codPointsUrl);
  co_return co_await sendRequest(std::move(path));
}

awaitable<json::value> USER::codPointsAsync(platforms platform, std::string gamertag) {
  std::string path = account_path(codPointsUrl, platform, gamertag);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::codPoints(platforms platform, std::string gamertag) {
  return run_to_completion(codPointsAsync(platform, std::move(gamertag)));
}

json::value USER::codPoints() { return run_to_completion(codPointsAsync()); }

awaitable<json::value> USER::connectedAccountsAsync() {
  std::string path = co_await own_account_path(connectedAccountsUrl);
  co_return co_await sendRequest(std::move(path));
}

awaitable<json::value> USER::connectedAccountsAsync(platforms platform, std::string gamertag) {
  std::string path = account_path(connectedAccountsUrl, platform, gamertag);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::connectedAccounts(platforms platform, std::string gamertag) {
  return run_to_completion(connectedAccountsAsync(platform, std::move(gamertag)));
}

json::value USER::connectedAccounts() { return run_to_completion(connectedAccountsAsync()); }

// As in the other forms without arguments, finding the identity may itself cost a request on a
// client's first call after login.
awaitable<json::value> USER::settingsAsync() {
  std::string path = co_await own_account_path(settingsUrl);
  co_return co_await sendRequest(std::move(path));
}

awaitable<json::value> USER::settingsAsync(platforms platform, std::string gamertag) {
  std::string path = account_path(settingsUrl, platform, gamertag);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::settings(platforms platform, std::string gamertag) {
  return run_to_completion(settingsAsync(platform, std::move(gamertag)));
}

json::value USER::settings() { return run_to_completion(settingsAsync()); }

}  // namespace velmora
