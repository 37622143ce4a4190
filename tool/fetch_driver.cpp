#include "tool/fetch_driver.hpp"

#include <stdexcept>

namespace velmora::tool {

void get_and_save_data(const std::optional<std::string>&, bool, bool, bool, bool, bool, bool, bool,
                       bool, bool, bool) {
  throw std::runtime_error("downloading is not available in this build yet");
}

}  // namespace velmora::tool
