// several_clients: two accounts in one program, each with a velmora::Client
// of its own, their calls running side by side on one event loop.
//
//   several_clients < cookies.txt     (two lines: one ACT_SSO_COOKIE each)
//
// Each client keeps its own cookies and login, so the answers never mix. The
// account call Me.codPointsAsync() without arguments asks for the client's
// own first logged-in identity; no file is read.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "velmora/client.hpp"

namespace {

namespace asio = boost::asio;
namespace json = boost::json;

struct Account {
  std::string cookie;
  std::unique_ptr<velmora::Client> client;
  std::string line = "not fetched";
};

asio::awaitable<void> balance_of(Account& account) {
  co_await account.client->login_async(account.cookie);
  const json::value record = co_await account.client->Me.codPointsAsync();
  const json::object* data = record.at("data").if_object();
  const json::value* points = data != nullptr ? data->if_contains("points") : nullptr;
  account.line = points != nullptr ? json::serialize(*points) + " COD Points" : "no balance";
}

}  // namespace

int main() {
  std::vector<Account> accounts;
  std::string cookie;
  while (accounts.size() < 2 && std::getline(std::cin, cookie)) {
    if (cookie.empty()) continue;
    accounts.push_back(
        {cookie, std::make_unique<velmora::Client>(velmora::ClientConfig::from_environment())});
  }
  if (accounts.size() != 2) {
    std::cerr << "usage: several_clients < FILE_WITH_TWO_ACT_SSO_COOKIES\n";
    return 2;
  }
  asio::io_context io;
  for (Account& account : accounts) {
    asio::co_spawn(io, balance_of(account), [&account](std::exception_ptr failure) {
      if (!failure) return;
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        // velmora::Error, or boost::json's error for an answer of an unexpected shape.
        account.line = std::string("failed: ") + error.what();
      }
    });
  }
  io.run();
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    std::cout << "account " << i + 1 << ": " << accounts[i].line << '\n';
  }
  return 0;
}
