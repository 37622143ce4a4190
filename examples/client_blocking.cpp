// client_blocking: one player's Modern Warfare statistics through a
// velmora::Client, with its blocking calls, retrying a time-out or a 503.
//
//   client_blocking 'Name#1234567' < cookie.txt
//
// The configuration comes from the environment (VELMORA_API_ORIGIN,
// SSL_CERT_FILE, ...), with a time limit of 10 seconds per request. The
// session cookie (ACT_SSO_COOKIE) is read from the first line of standard
// input, never from the command line, where other users of the machine could
// see it in the process list. Every failure is a velmora::Error of a kind the
// program can tell apart without reading its message.
#include <boost/json.hpp>
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "velmora/client.hpp"

namespace {

namespace json = boost::json;

constexpr int kAttempts = 3;
constexpr std::chrono::seconds kPause{1};

// The statistics, asked again after a time-out or a 503 up to kAttempts times.
json::value statistics_with_retries(velmora::Client& client, const std::string& gamertag) {
  for (int attempt = 1;; ++attempt) {
    try {
      return client.ModernWarfare.fullData(velmora::platforms::Activision, gamertag);
    } catch (const velmora::TimedOut& error) {
      if (attempt == kAttempts) throw;
      std::cerr << "client_blocking: " << error.what() << "; trying again\n";
    } catch (const velmora::HttpError& error) {
      if (error.status() != 503 || attempt == kAttempts) throw;
      std::cerr << "client_blocking: " << error.what() << "; trying again\n";
    }
    std::this_thread::sleep_for(kPause);
  }
}

// The member at `key` of an object, or null.
const json::value* member(const json::value* value, const char* key) {
  const json::object* object = value != nullptr ? value->if_object() : nullptr;
  return object != nullptr ? object->if_contains(key) : nullptr;
}

std::string text_of(const json::value* value) {
  return value != nullptr ? json::serialize(*value) : "-";
}

// Why the program failed, for a person: each kind says what to do about it.
int report(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const velmora::InvalidToken&) {
    std::cerr << "client_blocking: the cookie was refused; copy a fresh ACT_SSO_COOKIE\n";
  } catch (const velmora::RateLimited& error) {
    std::cerr << "client_blocking: rate limited";
    if (error.retry_after()) std::cerr << "; try again in " << error.retry_after()->count() << " s";
    std::cerr << '\n';
  } catch (const velmora::ApiError& error) {
    std::cerr << "client_blocking: " << error.what() << '\n';
  } catch (const velmora::TlsError& error) {
    std::cerr << "client_blocking: not a trusted server: " << error.what() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "client_blocking: " << error.what() << '\n';
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: client_blocking GAMERTAG < FILE_WITH_ACT_SSO_COOKIE\n";
    return 2;
  }
  std::string cookie;
  if (!std::getline(std::cin, cookie) || cookie.empty()) {
    std::cerr << "client_blocking: no ACT_SSO_COOKIE on standard input\n";
    return 2;
  }
  try {
    velmora::ClientConfig config = velmora::ClientConfig::from_environment();
    config.time_limit = std::chrono::seconds(10);
    velmora::Client client(config);
    client.login(cookie);
    const json::value record = statistics_with_retries(client, argv[1]);
    const json::value* data = member(&record, "data");
    const json::value* all = member(member(member(data, "lifetime"), "all"), "properties");
    std::cout << "level " << text_of(member(data, "level")) << ", " << text_of(member(all, "kills"))
              << " kills\n";
    return 0;
  } catch (...) {
    return report(std::current_exception());
  }
}
