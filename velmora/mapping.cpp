// The match label mapping of Common: the mapping documents, read once per
// process (from the shipped copies or a mapping host), and their use on every
// success record's data.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/value.hpp>
#include <exception>
#include <memory>
#include <string>

#include "velmora/common.hpp"
#include "velmora/internal/client.hpp"
#include "velmora/internal/json_request.hpp"
#include "velmora/internal/match_labels.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/shipped_mappings.hpp"
#include "velmora/json.hpp"

namespace velmora {
namespace internal {

// The fetch of the documents that one call makes while others on the same
// event loop wait: its timer never expires and is cancelled when the fetch
// ends, which wakes them. A fetch read beside a request keeps its failure for
// the call that started it.
struct MappingFetch {
  explicit MappingFetch(const boost::asio::any_io_executor& executor)
      : loop(executor), ended(executor, boost::asio::steady_timer::time_point::max()) {}

  boost::asio::any_io_executor loop;
  boost::asio::steady_timer ended;
  bool over = false;
  std::exception_ptr failure;
};

}  // namespace internal

namespace {

using boost::asio::awaitable;
namespace json = boost::json;

// The session whose mapping cache a call fills: its client's, or the process's.
internal::Session& session_of(const std::shared_ptr<internal::Client>& client) {
  return client ? client->session() : internal::session();
}

// The client that fetches the documents beside a request of `owner`: a
// connection of its own (the mapping host is not the API's, and is asked
// once), `owner`'s observer, and for a velmora::Client its time limit and
// trust. A failed document comes back as its error record, as for a facade.
std::shared_ptr<internal::Client> documents_client(const internal::Client& owner) {
  std::shared_ptr<internal::Client> client;
  if (owner.own_session()) {
    internal::ClientSettings settings = owner.settings();
    settings.raises_errors = false;
    settings.max_in_flight = 0;
    client = std::make_shared<internal::Client>(owner.own_session(), std::move(settings));
  } else {
    client = std::make_shared<internal::Client>();
  }
  client->set_rate_limit_observer(owner.rate_limit_observer());
  return client;
}

// Makes `fetch` the session's fetch under way until destroyed, when the fetch
// ended one way or another (also when its event loop goes away with it).
class FetchUnderWay {
 public:
  FetchUnderWay(std::shared_ptr<internal::MappingFetch> fetch,
                std::shared_ptr<internal::Client> owner)
      : fetch_(std::move(fetch)), owner_(std::move(owner)) {
    session_of(owner_).mapping_fetch = fetch_;
  }
  ~FetchUnderWay() {
    internal::Session& state = session_of(owner_);
    if (state.mapping_fetch == fetch_) state.mapping_fetch.reset();
    fetch_->over = true;
    fetch_->ended.cancel();
  }
  FetchUnderWay(const FetchUnderWay&) = delete;
  FetchUnderWay& operator=(const FetchUnderWay&) = delete;

 private:
  std::shared_ptr<internal::MappingFetch> fetch_;
  std::shared_ptr<internal::Client> owner_;
};

// One document: the copy compiled into the library when no mapping host is
// set, otherwise a fetch from that host, where no session cookies go out and
// none are kept, over `client`'s connections (a connection of its own when
// null).
awaitable<json::value> fetch_document(std::string name, std::string folder,
                                      std::shared_ptr<internal::Client> client) {
  if (folder.empty()) {
    json::value shipped = parse_json(internal::shipped_mapping_document(name));
    co_return shipped;
  }
  std::string url = folder + "/" + name;
  co_return co_await internal::request_json(std::move(url), internal::SessionCookies::kIgnore,
                                            std::move(client));
}

// Fetches the three documents in their order under `fetch` and caches them. A
// raised failure leaves the cache empty, so the next success record starts over.
// Beside a request they share one connection of their own (documents_client),
// closed when they are in. `owner` is the client whose session caches them
// (null: the process's), `beside` says whether a request goes with them.
awaitable<std::shared_ptr<const MappingDocuments>> fetch_documents(
    std::shared_ptr<internal::MappingFetch> fetch, std::shared_ptr<internal::Client> owner,
    bool beside) {
  const FetchUnderWay fetching(fetch, owner);
  std::shared_ptr<internal::Client> client;
  if (owner && (beside || owner->own_session())) client = documents_client(*owner);
  const std::string folder = session_of(owner).mappings_url;
  auto documents = std::make_shared<MappingDocuments>();
  documents->weapons = co_await fetch_document("weapon-ids.json", folder, client);
  documents->modes = co_await fetch_document("game-modes.json", folder, client);
  documents->perks = co_await fetch_document("perks.json", folder, client);
  session_of(owner).cached_mappings = documents;
  co_return documents;
}

// The fetch beside a request: as fetch_documents, its failure kept for the
// call that started it instead of thrown.
awaitable<void> fetch_documents_beside(std::shared_ptr<internal::MappingFetch> fetch,
                                       std::shared_ptr<internal::Client> client) {
  try {
    co_await fetch_documents(fetch, std::move(client), true);
  } catch (...) {
    fetch->failure = std::current_exception();
  }
}

}  // namespace

awaitable<std::shared_ptr<const MappingDocuments>> Common::get_mappings(
    std::shared_ptr<internal::Client> owner) {
  const boost::asio::any_io_executor loop = co_await boost::asio::this_coro::executor;
  for (;;) {
    if (auto cached = session_of(owner).cached_mappings) co_return cached;
    const std::shared_ptr<internal::MappingFetch> under_way = session_of(owner).mapping_fetch;
    // A fetch on another loop cannot wake this one, which fetches for itself.
    if (!under_way || under_way->loop != loop) break;
    // Woken when it ends (the wait's only outcome is its cancellation). A
    // fetch that failed leaves the cache empty, and this call starts over.
    co_await under_way->ended.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
  co_return co_await fetch_documents(std::make_shared<internal::MappingFetch>(loop),
                                     std::move(owner), false);
}

awaitable<std::shared_ptr<internal::MappingFetch>> Common::start_reading_mappings(
    std::shared_ptr<internal::Client> client) {
  const boost::asio::any_io_executor loop = co_await boost::asio::this_coro::executor;
  internal::Session& state = session_of(client);
  if (state.cached_mappings || state.mappings_url.empty()) co_return nullptr;
  if (state.mapping_fetch && state.mapping_fetch->loop == loop) co_return nullptr;
  auto fetch = std::make_shared<internal::MappingFetch>(loop);
  // Under way from now on: calls after this one wait for it rather than fetch again.
  state.mapping_fetch = fetch;
  boost::asio::co_spawn(loop, fetch_documents_beside(fetch, std::move(client)),
                        boost::asio::detached);
  co_return fetch;
}

awaitable<void> Common::finish_reading_mappings(std::shared_ptr<internal::MappingFetch> fetch) {
  if (!fetch) co_return;
  // Woken when it ends (the wait's only outcome is its cancellation).
  if (!fetch->over) {
    co_await fetch->ended.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
  if (fetch->failure) std::rethrow_exception(fetch->failure);
}

awaitable<json::value> Common::perform_mapping(json::value data,
                                               std::shared_ptr<internal::Client> owner) {
  const std::shared_ptr<const MappingDocuments> documents = co_await get_mappings(std::move(owner));
  internal::fill_match_labels(data, documents->weapons, documents->perks);
  co_return data;
}

}  // namespace velmora
