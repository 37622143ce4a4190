#include "velmora/common.hpp"

namespace velmora {

boost::asio::awaitable<std::shared_ptr<const MappingDocuments>> Common::get_mappings() {
  co_return nullptr;
}

boost::asio::awaitable<boost::json::value> Common::perform_mapping(boost::json::value data) {
  co_return data;
}

}  // namespace velmora
