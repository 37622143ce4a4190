#include "velmora/client_config.hpp"

#include <cstdlib>

namespace velmora {
namespace {

// Copies the variable into `setting` when it is set and not empty.
void take_from_environment(const char* name, std::string& setting) {
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') setting = value;
}

}  // namespace

ClientConfig ClientConfig::from_environment() {
  ClientConfig config;
  take_from_environment("VELMORA_API_ORIGIN", config.api_origin);
  take_from_environment("VELMORA_MAPPINGS_URL", config.mappings_url);
  take_from_environment("SSL_CERT_FILE", config.ca_file);
  take_from_environment("SSL_CERT_DIR", config.ca_directory);
  return config;
}

}  // namespace velmora
