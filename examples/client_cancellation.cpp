// client_cancellation: a pending call given up after a deadline of the
// caller's, with a timer raced against it.
//
//   client_cancellation 'Name#1234567' MILLISECONDS < cookie.txt
//
// Asio's awaitable operators run the call and the timer side by side; the one
// that ends first cancels the other. A cancelled call ends at once, its
// connection closed, and the client can be used again. (The client's own time
// limit, ClientConfig::time_limit, bounds each exchange; a deadline like this
// one covers whatever the caller wants, several calls or rate-limit waits.)
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <variant>

#include "velmora/client.hpp"

namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace asio::experimental::awaitable_operators;

// The statistics, or nothing when `deadline` came first.
asio::awaitable<std::optional<json::value>> statistics_before(velmora::Client& client,
                                                              std::string gamertag,
                                                              std::chrono::milliseconds deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  std::variant<json::value, std::monostate> first =
      co_await (client.ModernWarfare.fullDataAsync(velmora::platforms::Activision, gamertag) ||
                timer.async_wait(asio::use_awaitable));
  if (first.index() == 1) co_return std::nullopt;
  std::optional<json::value> record(std::move(std::get<0>(first)));
  co_return record;
}

asio::awaitable<int> run(velmora::Client& client, std::string cookie, std::string gamertag,
                         std::chrono::milliseconds deadline) {
  co_await client.login_async(cookie);
  const auto started = std::chrono::steady_clock::now();
  const std::optional<json::value> record = co_await statistics_before(client, gamertag, deadline);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  if (!record) {
    std::cout << "gave up after " << deadline.count() << " ms\n";
    co_return 3;
  }
  std::cout << "answered in time (" << (took < deadline ? "within" : "beyond")
            << " the deadline): " << json::serialize(record->at("status")) << '\n';
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: client_cancellation GAMERTAG MILLISECONDS < FILE_WITH_ACT_SSO_COOKIE\n";
    return 2;
  }
  std::string cookie;
  if (!std::getline(std::cin, cookie) || cookie.empty()) {
    std::cerr << "client_cancellation: no ACT_SSO_COOKIE on standard input\n";
    return 2;
  }
  const std::chrono::milliseconds deadline(std::stoll(argv[2]));
  velmora::Client client(velmora::ClientConfig::from_environment());
  asio::io_context io;
  int status = 1;
  asio::co_spawn(io, run(client, cookie, argv[1], deadline),
                 [&status](std::exception_ptr failure, int result) {
                   if (!failure) {
                     status = result;
                     return;
                   }
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& error) {
                     std::cerr << "client_cancellation: " << error.what() << '\n';
                   }
                 });
  io.run();
  return status;
}
