/*
 * Logs a session in with a cookie and sends endpoint requests for it. A request builder resolves
 * the player, fills a path template and passes the path to sendRequest, which tests the login
 * flag, starts the mapping read, awaits Request and maps the data of a success record. The static
 * logins store their cookie before sending, while login_of_client works on a copy of the cookies
 * and commits it at the end. Both set the logged_in flag that sendRequest tests, so a login has to
 * succeed before an endpoint request can go out.
 */
#include "velmora/common.hpp"

#include <boost/json/object.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "velmora/error.hpp"
#include "velmora/internal/client.hpp"
#include "velmora/internal/json_request.hpp"
#include "velmora/internal/path_encoding.hpp"
#include "velmora/internal/rate_limits.hpp"
#include "velmora/internal/run_blocking.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/time_limits.hpp"
#include "velmora/internal/transport.hpp"
#include "velmora/json.hpp"
#include "velmora/response_record.hpp"

namespace velmora {
namespace {

using boost::asio::awaitable;
namespace json = boost::json;
using internal::fill_path;
using internal::session;

// Both outer slashes matter, because the pieces are joined as they are: base URL B and cookie
// "a?b" give B/crm/cod/v2/identities/a%3Fb.
constexpr std::string_view kIdentitiesPath = "/crm/cod/v2/identities/";
constexpr std::string_view kSsoCookie = "ACT_SSO_COOKIE";

// Refuses a cookie that would break the Cookie header, then stores it; returns
// the login URL with the cookie in its own path segment.
std::string begin_login(const std::string& sso_token) {
  internal::check_session_cookie(sso_token);
  internal::Session& state = session();
  // Stored raw, before the answer is known, and not rolled back: after a rejected login the
  // session holds the rejected cookie. Only the copy in the URL is percent-encoded.
  state.cookies.set(kSsoCookie, sso_token);
  return state.base_url + std::string(kIdentitiesPath) + internal::encode_cookie_segment(sso_token);
}

// The blocking login's exchange: no status or content-type check, and only the
// final response's cookies, merged only when the login succeeds. Its bound
// (login_time_limit) holds for each attempt; rate-limit answers are waited out
// between attempts as for every request.
awaitable<void> blocking_login_exchange(std::string url, std::shared_ptr<internal::Client> client) {
  RateLimitObserver observer;
  if (client) observer = client->rate_limit_observer();
  // Lives outside the loop so that the retries are counted over the whole login; one made per
  // attempt would start afresh after each wait.
  internal::RateLimitRetries retries;
  std::vector<internal::Cookie> final_cookies;
  std::optional<std::string> body;
  // 0 and "" hold only until a response head arrives. Each head overwrites them, so the failures
  // thrown after the loop carry the status and reason of the last attempt.
  LoginAnswer answered(0, "");
  for (;;) {
    // Built anew for each attempt, since the exchange takes it by move; headers and cookies are
    // therefore read from the session again after a wait.
    internal::ExchangeRequest request;
    request.url = url;
    request.headers = session().request_headers;
    request.cookie_header = internal::cookie_header(session().cookies);
    request.time_limit = internal::login_time_limit();
    if (client) request.connections = client->connections();
    std::optional<RateLimitWait> rate_limit;
    try {
      // The callback judges the response head: when a wait is due it fills rate_limit and returns
      // false, otherwise it keeps the cookies and returns true. It captures locals by reference,
      // which works because this coroutine's frame stays alive while it is suspended here.
      body = co_await internal::perform_exchange(
          std::move(request), [&](const internal::ResponseHead& head) {
            answered = LoginAnswer(head.status, head.reason);
            const auto delay =
                retries.next_wait(head.status, head.retry_after, std::chrono::system_clock::now());
            if (delay) {
              rate_limit = RateLimitWait{head.host, head.status, *delay, retries.retries()};
              if (client) {
                rate_limit->spread = client->retry_spread().plan(head.host, *delay,
                                                                 std::chrono::steady_clock::now());
              }
              return false;
            }
            final_cookies = head.final_cookies;
            return true;
          });
    } catch (const internal::TimedOut&) {
      // Only the time-out is translated; other failures of the exchange leave this function
      // unchanged.
      throw Error("login timed out");
    }
    // rate_limit starts empty in each attempt, so empty here means that the callback accepted the
    // head. The dereference of body after the loop relies on that.
    if (!rate_limit) break;
    co_await internal::wait_out_rate_limit(std::move(*rate_limit), observer);
  }
  json::value answer;
  try {
    answer = parse_json(*body);
  } catch (const JsonError& error) {
    throw LoginFailure<JsonError>(
        answered, std::string("the login answer is not valid JSON: ") + error.what());
  }
  // The shape is tested before the status, so "[1]" or "{}" is reported as a malformed answer and
  // only a real record with another status as InvalidToken.
  if (!is_response_record(answer)) {
    throw LoginFailure<Error>(answered, "the login answer is not a JSON object with a \"status\"");
  }
  if (!is_success_record(answer)) throw LoginFailure<InvalidToken>(answered);
  session().logged_in = true;
  internal::merge_cookies(session().cookies, final_cookies);
}

// The transport error record has a "status" of its own, so it passes the shape check and fails the
// success check; that is how an HTTP 401 or a time-out ends as InvalidToken here.
awaitable<void> pending_login(std::string url, std::shared_ptr<internal::Client> client) {
  const json::value record =
      co_await internal::request_json(std::move(url), internal::SessionCookies::kUse, client);
  if (!is_response_record(record)) {
    throw Error("the login answer is not a JSON object with a \"status\"");
  }
  if (!is_success_record(record)) throw InvalidToken();
  session().logged_in = true;
}

}  // namespace

const TextMap& Common::requestHeaders() { return session().request_headers; }
const TextMap& Common::cookies() { return session().cookies; }
const std::string& Common::baseUrl() { return session().base_url; }
bool Common::loggedIn() { return session().logged_in; }
// The raw pointer shares no ownership, so it must not be kept beyond the time the session holds
// these documents.
const MappingDocuments* Common::cachedMappings() { return session().cached_mappings.get(); }

void Common::login(std::string sso_token) {
  std::string url = begin_login(sso_token);
  internal::run_blocking(blocking_login_exchange(std::move(url), nullptr));
}

// A pending coroutine runs nothing until it is awaited, so the cookie is checked and stored then,
// not at the call. The token is taken by value to live in the coroutine's frame until that moment.
awaitable<void> Common::loginAsync(std::string sso_token) {
  std::string url = begin_login(sso_token);
  co_await pending_login(std::move(url), nullptr);
}

void Common::login_through(const std::shared_ptr<internal::Client>& client, std::string sso_token) {
  std::string url = begin_login(sso_token);
  internal::run_blocking(client->blocking_context(),
                         blocking_login_exchange(std::move(url), client));
}

awaitable<void> Common::login_through_async(std::shared_ptr<internal::Client> client,
                                            std::string sso_token) {
  std::string url = begin_login(sso_token);
  co_await pending_login(std::move(url), std::move(client));
}

awaitable<void> Common::login_of_client(std::shared_ptr<internal::Client> client,
                                        std::string sso_token) {
  internal::check_session_cookie(sso_token);
  const internal::Session& state = client->session();
  TextMap trial = state.cookies;
  trial.set(kSsoCookie, sso_token);
  std::string url =
      state.base_url + std::string(kIdentitiesPath) + internal::encode_cookie_segment(sso_token);
  LoginAnswer answered(0, "");
  const json::value record =
      co_await internal::request_json_with_jar(std::move(url), trial, client, answered);
  if (!is_response_record(record)) {
    throw LoginFailure<Error>(answered, "the login answer is not a JSON object with a \"status\"");
  }
  if (!is_success_record(record)) throw LoginFailure<InvalidToken>(answered);
  // Only an accepted cookie changes the session, all at once.
  internal::Session& accepted = client->session();
  // No co_await stands between these three assignments, so another coroutine on the same event
  // loop cannot see the new cookies beside the old flag or the old account_identity.
  accepted.cookies = std::move(trial);
  accepted.logged_in = true;
  accepted.account_identity.reset();
}

// Returns a copy of the current value, which may be a cookie the API rejected or one that a
// response has since put in its place.
std::string Common::sso_token() {
  const std::string* token = session().cookies.find(kSsoCookie);
  if (token == nullptr) {
    throw std::out_of_range("the cookie ACT_SSO_COOKIE is not set: no login has been attempted");
  }
  return *token;
}

// Values fill the placeholders by position, so their order must follow the template. For
// Activision the path gets the segment of Uno followed by "gamer".
awaitable<json::value> Common::fullDataReq(std::string game, platforms platform,
                                           std::string gamertag, std::string type) {
  const ResolvedPlayer player = helper(platform, gamertag);
  std::string path = fill_path(fullDataUrl, {game, path_segment(player.platform),
                                             player.lookup_type, player.gamertag, type});
  co_return co_await sendRequest(std::move(path));
}

// Seven values for seven placeholders: five texts, then start and end as integers for the two %d.
awaitable<json::value> Common::combatHistoryReq(std::string game, platforms platform,
                                                std::string gamertag, std::string type,
                                                std::int64_t start, std::int64_t end) {
  const ResolvedPlayer player = helper(platform, gamertag);
  std::string path = fill_path(
      combatHistoryUrl,
      {game, path_segment(player.platform), player.lookup_type, player.gamertag, type, start, end});
  co_return co_await sendRequest(std::move(path));
}

awaitable<json::value> Common::breakdownReq(std::string game, platforms platform,
                                            std::string gamertag, std::string type,
                                            std::int64_t start, std::int64_t end) {
  const ResolvedPlayer player = helper(platform, gamertag);
  std::string path = fill_path(
      breakdownUrl,
      {game, path_segment(player.platform), player.lookup_type, player.gamertag, type, start, end});
  co_return co_await sendRequest(std::move(path));
}

awaitable<json::value> Common::seasonLootReq(std::string game, platforms platform,
                                             std::string gamertag) {
  const ResolvedPlayer player = helper(platform, gamertag);
  std::string path = fill_path(
      seasonLootUrl, {game, path_segment(player.platform), player.lookup_type, player.gamertag});
  co_return co_await sendRequest(std::move(path));
}

// Does not go through helper, so Activision keeps its own segment instead of becoming Uno.
awaitable<json::value> Common::mapListReq(std::string game, platforms platform) {
  std::string path = fill_path(mapListUrl, {game, path_segment(platform)});
  co_return co_await sendRequest(std::move(path));
}

awaitable<json::value> Common::matchInfoReq(std::string game, platforms platform, std::string type,
                                            std::uint64_t matchId) {
  std::string path = fill_path(matchInfoUrl, {game, path_segment(platform), type, matchId});
  co_return co_await sendRequest(std::move(path));
}

awaitable<json::value> Common::Request(std::string url) {
  // client() returns a reference to a member; the copy keeps the client alive for the request
  // independently of this object.
  std::shared_ptr<internal::Client> travel = client();
  co_return co_await internal::request_json(std::move(url), internal::SessionCookies::kUse,
                                            std::move(travel));
}

json::value Common::run_to_completion(awaitable<json::value> operation) {
  return internal::run_blocking(client()->blocking_context(), std::move(operation));
}

const std::shared_ptr<internal::Client>& Common::client() {
  if (!client_) client_ = std::make_shared<internal::Client>();
  return client_;
}

awaitable<json::value> Common::sendRequest(std::string url) {
  const std::shared_ptr<internal::Client> owner = client();
  internal::Session& state = owner->session();
  if (!state.logged_in) throw NotLoggedIn();
  std::string full_url = state.base_url + url;
  // Started before the request so that both run side by side; its end is awaited only when there
  // is data to map.
  const std::shared_ptr<internal::MappingFetch> mappings = co_await start_reading_mappings(owner);
  json::value record = co_await Request(std::move(full_url));
  if (!is_response_record(record)) {
    throw Error("the API's answer is not a JSON object with a \"status\"");
  }
  if (is_success_record(record)) {
    json::value* data = record.get_object().if_contains("data");
    if (data == nullptr) throw Error("the API's success answer has no \"data\"");
    // Has to come before perform_mapping: it waits for the fetch started above and throws its
    // failure here.
    co_await finish_reading_mappings(mappings);
    *data = co_await perform_mapping(std::move(*data), owner);
  } else if (owner->settings().raises_errors) {
    throw ApiError(std::move(record));
  }
  co_return record;
}

ResolvedPlayer Common::helper(platforms platform, std::string_view gamertag) {
  // Chosen before Activision is rewritten, because afterwards the two could not be told apart: Uno
  // gives "id" with Uno, Activision gives "gamer" with Uno.
  std::string lookup_type = platform == platforms::Uno ? "id" : "gamer";
  if (platform == platforms::Activision) platform = platforms::Uno;
  require_player_platform(platform);
  return {std::move(lookup_type), cleanClientName(gamertag), platform};
}

std::string Common::cleanClientName(std::string_view gamertag) {
  return internal::encode_gamertag(gamertag);
}

}  // namespace velmora
