#include "tool/fetch/fetch_driver.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ErrorAnswersText, CountsTheDataSets) {
  EXPECT_EQ(velmora::tool::error_answers_text(1), "1 data set came back as an error (see above)");
  EXPECT_EQ(velmora::tool::error_answers_text(3), "3 data sets came back as errors (see above)");
}

}  // namespace
