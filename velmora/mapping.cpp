// The match label mapping of Common: the mapping documents, fetched once per
// process, and their use on every success record's data.
#include <boost/json/value.hpp>
#include <memory>
#include <string>

#include "velmora/common.hpp"
#include "velmora/internal/json_request.hpp"
#include "velmora/internal/match_labels.hpp"
#include "velmora/internal/session.hpp"

namespace velmora {
namespace {

using boost::asio::awaitable;
namespace json = boost::json;

// One document from the mapping host: no session cookies go out, none are kept.
awaitable<json::value> fetch_document(std::string name) {
  std::string url = internal::session().mappings_url + "/" + name;
  co_return co_await internal::request_json(std::move(url), internal::SessionCookies::kIgnore);
}

}  // namespace

awaitable<std::shared_ptr<const MappingDocuments>> Common::get_mappings() {
  if (auto cached = internal::session().cached_mappings) co_return cached;
  // A raised failure leaves the cache empty, so the next success record starts over.
  auto documents = std::make_shared<MappingDocuments>();
  documents->weapons = co_await fetch_document("weapon-ids.json");
  documents->modes = co_await fetch_document("game-modes.json");
  documents->perks = co_await fetch_document("perks.json");
  internal::session().cached_mappings = documents;
  co_return documents;
}

awaitable<json::value> Common::perform_mapping(json::value data) {
  const std::shared_ptr<const MappingDocuments> documents = co_await get_mappings();
  internal::fill_match_labels(data, documents->weapons, documents->perks);
  co_return data;
}

}  // namespace velmora
