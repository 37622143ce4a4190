#include "tool/beautify.hpp"

#include <stdexcept>

namespace velmora::tool {

void beautify_data() {
  throw std::runtime_error("--clean_stats_data is not available in this build yet");
}

void beautify_match_data() {
  throw std::runtime_error("--clean_match_data is not available in this build yet");
}

}  // namespace velmora::tool
