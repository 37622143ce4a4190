#include "velmora/client.hpp"

#include <boost/url/parse.hpp>
#include <initializer_list>
#include <utility>

#include "velmora/internal/client.hpp"
#include "velmora/internal/run_blocking.hpp"
#include "velmora/internal/session.hpp"

namespace velmora {
namespace {

bool has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// Whether `address` is an https address of a host with nothing after the
// authority but a path (when `path_allowed`), and no query or fragment.
bool is_https_address(const std::string& address, bool path_allowed) {
  const auto parsed = boost::urls::parse_uri(address);
  if (!parsed || parsed->scheme_id() != boost::urls::scheme::https) return false;
  if (parsed->encoded_host().empty() || parsed->has_query() || parsed->has_fragment()) {
    return false;
  }
  if (parsed->has_userinfo()) return false;
  const std::string_view path = parsed->encoded_path();
  return path_allowed || path.empty() || path == "/";
}

void check(const ClientConfig& config) {
  if (!is_https_address(config.api_origin, false)) {
    throw Error(
        "ClientConfig.api_origin must be an https address of a host without a path: \"" +
        (has_control_character(config.api_origin) ? std::string("...") : config.api_origin) + "\"");
  }
  if (!config.mappings_url.empty() && !is_https_address(config.mappings_url, true)) {
    throw Error("ClientConfig.mappings_url must be an https address");
  }
  if (config.time_limit.count() <= 0) {
    throw Error("ClientConfig.time_limit must be longer than zero");
  }
  if (has_control_character(config.user_agent)) {
    throw Error("ClientConfig.user_agent must not hold control characters");
  }
}

std::shared_ptr<internal::Client> make_client(const ClientConfig& config) {
  check(config);
  auto session = std::make_shared<internal::Session>(config.api_origin, config.mappings_url,
                                                     config.user_agent);
  internal::ClientSettings settings;
  settings.request_time_limit = config.time_limit;
  settings.trust = {config.ca_file, config.ca_directory};
  settings.max_in_flight = config.max_in_flight;
  settings.raises_errors = true;
  auto client = std::make_shared<internal::Client>(std::move(session), std::move(settings));
  client->set_rate_limit_observer(config.rate_limit_observer);
  return client;
}

}  // namespace

Client::Client(ClientConfig config) : config_(std::move(config)), client_(make_client(config_)) {
  for (Common* group :
       std::initializer_list<Common*>{&Warzone, &ModernWarfare, &Warzone2, &ModernWarfare2,
                                      &ColdWar, &Vanguard, &Shop, &Me, &Misc}) {
    group->client_ = client_;
  }
}

Client::~Client() = default;

void Client::login(std::string sso_token) {
  internal::run_blocking(client_->blocking_context(),
                         Common::login_of_client(client_, std::move(sso_token)));
}

boost::asio::awaitable<void> Client::login_async(std::string sso_token) {
  return Common::login_of_client(client_, std::move(sso_token));
}

bool Client::logged_in() const { return client_->session().logged_in; }

}  // namespace velmora
