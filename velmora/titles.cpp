#include "velmora/titles.hpp"

#include "velmora/error.hpp"

namespace velmora {
namespace {

using boost::asio::awaitable;
namespace json = boost::json;

// A coroutine, so the refusal comes when the operation is awaited, not when it is created.
awaitable<json::value> refuse_endpoint() {
  throw InvalidEndpoint();
  co_return json::value();
}

}  // namespace

awaitable<json::value> WZ::seasonLootAsync(platforms, std::string) { return refuse_endpoint(); }
awaitable<json::value> WZ::mapListAsync(platforms) { return refuse_endpoint(); }
awaitable<json::value> WZ2::seasonLootAsync(platforms, std::string) { return refuse_endpoint(); }
awaitable<json::value> WZ2::mapListAsync(platforms) { return refuse_endpoint(); }

}  // namespace velmora
