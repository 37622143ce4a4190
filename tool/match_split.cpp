#include "tool/match_split.hpp"

#include <stdexcept>

namespace velmora::tool {

void split_matches_into_files() {
  throw std::runtime_error("--split_matches is not available in this build yet");
}

}  // namespace velmora::tool
