// titles_side_by_side: one player's statistics in five titles, fetched side by
// side on one event loop with the velmora library's pending operations.
//
//   titles_side_by_side 'Name#1234567' < cookie.txt
//
// The session cookie (ACT_SSO_COOKIE) is read from the first line of standard
// input, never from the command line, where other users of the machine could
// see it in the process list.
// It logs in with loginAsync, then starts one coroutine per title with
// co_spawn; their requests run at the same time on the one io_context and
// share the facade's kept connections (the first title takes the login's), and
// a title that fails does not stop the others. When all are done it prints one
// line per title. Each answer is the API's response record: {"status":
// "success", "data": {...}} or, for an HTTP error status or a time-out,
// {"status": "error", "data": {"type": ..., "message": ...}}.
//
// When the API asks a request to wait (429 or 503 with Retry-After), the
// library waits and asks again; the facade's rate-limit observer prints a line
// about it to standard error, naming the host (never the path, which can hold
// the cookie).
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/json.hpp>
#include <exception>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "velmora/api.hpp"
#include "velmora/error.hpp"
#include "velmora/rate_limit.hpp"

namespace {

namespace asio = boost::asio;
namespace json = boost::json;

struct Title {
  const char* name;
  velmora::GameDataCommons* endpoints;
  std::string summary = "not fetched";
};

// The member at `path` inside `record`, or null when the record lacks it.
const json::value* find(const json::value& record, std::initializer_list<const char*> path) {
  const json::value* value = &record;
  for (const char* key : path) {
    const json::object* object = value->if_object();
    value = object != nullptr ? object->if_contains(key) : nullptr;
    if (value == nullptr) return nullptr;
  }
  return value;
}

// The member as printed: texts as they are, reals with two decimals, "-" when missing.
std::string text_of(const json::value* value) {
  if (value == nullptr) return "-";
  if (const json::string* text = value->if_string()) return std::string(*text);
  if (value->is_double()) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << value->get_double();
    return out.str();
  }
  return json::serialize(*value);
}

std::string hours_of(const json::value* seconds) {
  if (seconds == nullptr || !seconds->is_number()) return "-";
  return std::to_string(static_cast<long long>(seconds->to_number<double>() / 3600));
}

std::string summarize(const json::value& record) {
  const std::string status = text_of(find(record, {"status"}));
  if (status != "success") return status + ": " + text_of(find(record, {"data", "message"}));
  const auto all = [&record](const char* property) {
    return find(record, {"data", "lifetime", "all", "properties", property});
  };
  return "level " + text_of(find(record, {"data", "level"})) + ", " + text_of(all("kills")) +
         " kills, K/D " + text_of(all("kdRatio")) + ", " + hours_of(all("timePlayedTotal")) +
         " hours played";
}

// `title` lives in main's vector until io.run() returns, after this coroutine.
asio::awaitable<void> fetch_title(Title& title, std::string gamertag) {
  const json::value record =
      co_await title.endpoints->fullDataAsync(velmora::platforms::Activision, gamertag);
  title.summary = summarize(record);
}

// Logs in, then starts every title's fetch; they run concurrently on this
// coroutine's io_context, which returns from run() when all have finished.
asio::awaitable<void> login_then_fetch(velmora::API& api, std::string cookie, std::string gamertag,
                                       std::vector<Title>& titles) {
  co_await api.loginAsync(cookie);
  std::cout << "Logged in; fetching " << titles.size() << " titles side by side." << std::endl;
  const auto executor = co_await asio::this_coro::executor;
  for (Title& title : titles) {
    asio::co_spawn(executor, fetch_title(title, gamertag), [&title](std::exception_ptr failure) {
      if (!failure) return;
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        title.summary = std::string("failed: ") + error.what();
      }
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: titles_side_by_side GAMERTAG < FILE_WITH_ACT_SSO_COOKIE\n";
    return 2;
  }
  std::string cookie;
  if (!std::getline(std::cin, cookie) || cookie.empty()) {
    std::cerr << "titles_side_by_side: no ACT_SSO_COOKIE on standard input\n";
    return 2;
  }
  velmora::API api;
  api.set_rate_limit_observer([](const velmora::RateLimitWait& wait) {
    std::cerr << "titles_side_by_side: " << wait.host << " answered " << wait.status
              << "; asking again in " << wait.delay.count() << " s\n";
  });
  std::vector<Title> titles = {
      {"Modern Warfare", &api.ModernWarfare},
      {"Modern Warfare II", &api.ModernWarfare2},
      {"Cold War", &api.ColdWar},
      {"Vanguard", &api.Vanguard},
      {"Warzone", &api.Warzone},
  };

  asio::io_context io;
  std::exception_ptr login_failure;
  asio::co_spawn(io, login_then_fetch(api, cookie, argv[1], titles),
                 [&login_failure](std::exception_ptr failure) { login_failure = failure; });
  io.run();

  if (login_failure) {
    try {
      std::rethrow_exception(login_failure);
    } catch (const velmora::InvalidToken& error) {
      std::cerr << "titles_side_by_side: " << error.what()
                << " (log in at the web site again and copy a fresh ACT_SSO_COOKIE)\n";
    } catch (const std::exception& error) {
      std::cerr << "titles_side_by_side: login failed: " << error.what() << '\n';
    }
    return 1;
  }
  for (const Title& title : titles) {
    std::cout << std::left << std::setw(18) << title.name << ' ' << title.summary << '\n';
  }
  return 0;
}
