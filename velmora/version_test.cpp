// The version header the build writes agrees with itself and with the project.
#include "velmora/version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Version, TheStringAndTheNumbersAgree) {
  const std::string expected = std::to_string(VELMORA_VERSION_MAJOR) + "." +
                               std::to_string(VELMORA_VERSION_MINOR) + "." +
                               std::to_string(VELMORA_VERSION_PATCH);
  EXPECT_EQ(VELMORA_VERSION_STRING, expected);
  EXPECT_EQ(VELMORA_VERSION_STRING, std::string(VELMORA_PROJECT_VERSION));
  EXPECT_EQ(VELMORA_VERSION_NUMBER,
            VELMORA_VERSION_MAJOR * 10000 + VELMORA_VERSION_MINOR * 100 + VELMORA_VERSION_PATCH);
}

}  // namespace
