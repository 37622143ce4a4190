/*
 * Creates one internal client per facade, shares it with the endpoint groups and passes logins and
 * the rate-limit observer on to it.
 */
#include "velmora/api.hpp"

#include <initializer_list>
#include <utility>

#include "velmora/internal/client.hpp"

namespace velmora {

API::API() : client_(std::make_shared<internal::Client>()) {
  // A group added to the class must join this list, or it would not get the facade's client and
  // connections.
  for (Common* group :
       std::initializer_list<Common*>{&Warzone, &ModernWarfare, &Warzone2, &ModernWarfare2,
                                      &ColdWar, &Vanguard, &Shop, &Me, &Misc}) {
    group->client_ = client_;
  }
}

API::~API() = default;

void API::login(std::string ssoToken) { Common::login_through(client_, std::move(ssoToken)); }

boost::asio::awaitable<void> API::loginAsync(std::string sso_token) {
  return Common::login_through_async(client_, std::move(sso_token));
}

void API::set_rate_limit_observer(RateLimitObserver observer) {
  client_->set_rate_limit_observer(std::move(observer));
}

}  // namespace velmora
