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
  return fill_path(pattern, {platform, identity.gamertag});
}

// A path that ends in the session cookie, read now.
std::string cookie_path(std::string_view pattern) {
  const std::string cookie = internal::encode_cookie_segment(Common::sso_token());
  return fill_path(pattern, {cookie});
}

// The user's file, parsed. Only a regular file is read: a FIFO or a device in
// its place would hang or never end.
json::value read_user_info(const std::string& path) {
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::not_found) {
    throw std::system_error(ENOENT, std::generic_category(), "cannot read " + path);
  }
  if (type != std::filesystem::file_type::regular) {
    throw Error("cannot read " + path + ": not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return parse_json(text);
  } catch (const JsonError& failure) {
    throw JsonError(path + ": " + failure.what());
  }
}

}  // namespace

json::value USER::info(std::ostream& report) {
  if (!loggedIn()) throw NotLoggedIn();
  const json::value user_info = read_user_info(std::string(userInfoFile));
  return internal::account_summary(user_info, report);
}

// The facade's account calls report a missing member on standard output;
// callers that want the line elsewhere pass their own stream to info().
json::value USER::info() { return info(std::cout); }

AccountIdentity USER::priv() {
  const json::value summary = info();
  const json::array& identities = summary.at("identities").get_array();
  if (identities.empty()) {
    throw std::out_of_range("userInfo.json lists no identity: \"identities\" is empty");
  }
  const json::object& first = identities.front().get_object();
  return {std::string(first.at("platform").get_string()),
          cleanClientName(first.at("gamertag").get_string())};
}

awaitable<json::value> USER::friendFeedAsync() {
  std::string path = identity_path(friendFeedUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::friendFeed() { return run_to_completion(friendFeedAsync()); }

awaitable<json::value> USER::eventFeedAsync() {
  std::string path = cookie_path(eventFeedUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::eventFeed() { return run_to_completion(eventFeedAsync()); }

awaitable<json::value> USER::loggedInIdentitiesAsync() {
  std::string path = cookie_path(loggedInIdentitiesUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::loggedInIdentities() { return run_to_completion(loggedInIdentitiesAsync()); }

awaitable<json::value> USER::codPointsAsync() {
  std::string path = identity_path(codPointsUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::codPoints() { return run_to_completion(codPointsAsync()); }

awaitable<json::value> USER::connectedAccountsAsync() {
  std::string path = identity_path(connectedAccountsUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::connectedAccounts() { return run_to_completion(connectedAccountsAsync()); }

awaitable<json::value> USER::settingsAsync() {
  std::string path = identity_path(settingsUrl);
  co_return co_await sendRequest(std::move(path));
}

json::value USER::settings() { return run_to_completion(settingsAsync()); }

}  // namespace velmora
