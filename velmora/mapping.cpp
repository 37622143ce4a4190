// The match label mapping of Common: the mapping documents, read once per
// process (from the shipped copies or a mapping host), and their use on every
// success record's data.
#include <boost/json/value.hpp>
#include <memory>
#include <string>

#include "velmora/common.hpp"
#include "velmora/internal/json_request.hpp"
#include "velmora/internal/match_labels.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/shipped_mappings.hpp"
#include "velmora/json.hpp"

namespace velmora {
namespace {

using boost::asio::awaitable;
namespace json = boost::json;

// One document: the copy compiled into the library when no mapping host is
// set, otherwise a fetch from that host, where no session cookies go out and
// none are kept. It happens once per process, so it keeps no connection.
awaitable<json::value> fetch_document(std::string name) {
  const std::string& folder = internal::session().mappings_url;
  if (folder.empty()) {
    json::value shipped = parse_json(internal::shipped_mapping_document(name));
    co_return shipped;
  }
  std::string url = folder + "/" + name;
  co_return co_await internal::request_json(std::move(url), internal::SessionCookies::kIgnore,
                                            nullptr);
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
