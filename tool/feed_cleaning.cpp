#include "tool/feed_cleaning.hpp"

#include <stdexcept>

namespace velmora::tool {

void clean_json_files(std::initializer_list<std::string_view>, std::string_view) {
  throw std::runtime_error("feed cleaning is not available in this build yet");
}

}  // namespace velmora::tool
