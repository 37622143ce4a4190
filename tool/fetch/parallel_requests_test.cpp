/*
 * Checks the default, the accepted range and the refusal message of the parallel request limit by
 * setting the real environment variable.
 */
#include "tool/fetch/parallel_requests.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace {

using velmora::tool::kParallelRequestsVariable;
using velmora::tool::parallel_requests_from_environment;

// The environment belongs to the whole process, so the variable is removed after each test to keep
// its value from reaching the next one.
class ParallelRequests : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv(kParallelRequestsVariable); }
};

TEST_F(ParallelRequests, SixWhenNotSet) {
  ::unsetenv(kParallelRequestsVariable);
  EXPECT_EQ(parallel_requests_from_environment(), 6u);
}

TEST_F(ParallelRequests, WholeNumbersFromOneToSixteen) {
  // Leading zeros do not switch to octal or fail: "007" is 7.
  for (const auto& [text, limit] : {std::pair{"1", 1u}, {"4", 4u}, {"16", 16u}, {"007", 7u}}) {
    ::setenv(kParallelRequestsVariable, text, 1);
    EXPECT_EQ(parallel_requests_from_environment(), limit) << text;
  }
}

TEST_F(ParallelRequests, AnythingElseIsRefusedInOneLineNamingTheValue) {
  // Covers an empty value, both sides of the range, signs, blanks, trailing text, overflow and a
  // control character.
  for (const char* text : {"", "0", "17", "-1", "+2", " 4", "4 ", "4x", "two", "1.5",
                           "99999999999999999999999", "\x1b[2J"}) {
    ::setenv(kParallelRequestsVariable, text, 1);
    try {
      parallel_requests_from_environment();
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const std::invalid_argument& error) {
      const std::string message = error.what();
      // Position 0 means that the message begins with this text.
      EXPECT_EQ(
          message.find("VELMORA_PARALLEL_REQUESTS must be a whole number from 1 to 16, not '"), 0u)
          << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
    }
  }
}

}  // namespace
