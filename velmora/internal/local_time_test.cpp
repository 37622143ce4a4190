/*
 * Checks both render_local_time overloads against exact texts. The fixture pins TZ to UTC through
 * use_zone, which also refreshes the C library's zone state, so expected texts do not depend on
 * the machine's setting. One test switches zones itself, and the last expects errors that begin
 * with the field's name.
 */
#include "velmora/internal/local_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "velmora/error.hpp"

namespace {

using velmora::internal::refresh_time_zone;
using velmora::internal::render_local_time;
namespace json = boost::json;

// The zone belongs to the whole process, so it is reset after each test as well as before; a zone
// chosen by one test would otherwise reach whatever runs next.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override { use_zone("UTC0"); }
  void TearDown() override { use_zone("UTC0"); }
  static void use_zone(const char* zone) {
    ::setenv("TZ", zone, 1);
    refresh_time_zone();
  }
};

TEST_F(LocalTime, RendersEnglishNamesTwelveHourClockWithMarker) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // The cases sit on the edges of the 12-hour clock (midnight, the last second before noon, noon,
  // 12:59:59), on a leap day, on both sides of the epoch, and on the first and last renderable
  // seconds.
  for (const Case& c : {Case{1614574800, "Monday, March 01, 2021, 05:00:00 AM"},
                        Case{1614556800, "Monday, March 01, 2021, 12:00:00 AM"},
                        Case{1614599999, "Monday, March 01, 2021, 11:59:59 AM"},
                        Case{1614600000, "Monday, March 01, 2021, 12:00:00 PM"},
                        Case{1614603599, "Monday, March 01, 2021, 12:59:59 PM"},
                        Case{1614607384, "Monday, March 01, 2021, 02:03:04 PM"},
                        Case{0, "Thursday, January 01, 1970, 12:00:00 AM"},
                        Case{-1, "Wednesday, December 31, 1969, 11:59:59 PM"},
                        Case{1582934400, "Saturday, February 29, 2020, 12:00:00 AM"},
                        Case{-62135596800, "Monday, January 01, 0001, 12:00:00 AM"},
                        Case{253402300799, "Friday, December 31, 9999, 11:59:59 PM"}}) {
    EXPECT_EQ(render_local_time(c.seconds), c.text) << c.seconds;
  }
}

TEST_F(LocalTime, HonoursTheTimeZone) {
  // POSIX zone strings count the offset westwards: "-3" is three hours ahead of UTC, so 05:00
  // becomes 08:00, and "8" below is eight hours behind, which gives 21:00 on the previous day.
  use_zone("<+03>-3");
  EXPECT_EQ(render_local_time(1614574800), "Monday, March 01, 2021, 08:00:00 AM");
  use_zone("<-08>8");
  EXPECT_EQ(render_local_time(1614574800), "Sunday, February 28, 2021, 09:00:00 PM");
}

TEST_F(LocalTime, JsonNumbersOfEveryKind) {
  EXPECT_EQ(render_local_time(json::value(1614574800), "t"), "Monday, March 01, 2021, 05:00:00 AM");
  EXPECT_EQ(render_local_time(json::value(std::uint64_t{1614574800}), "t"),
            "Monday, March 01, 2021, 05:00:00 AM");
  // The fraction .9 is dropped, not rounded up to 05:00:01.
  EXPECT_EQ(render_local_time(json::value(1614574800.9), "t"),
            "Monday, March 01, 2021, 05:00:00 AM");
  EXPECT_EQ(render_local_time(json::value(-0.5), "t"), "Wednesday, December 31, 1969, 11:59:59 PM");
}

TEST_F(LocalTime, ValuesThatCannotBeRenderedFail) {
  const double infinity = std::numeric_limits<double>::infinity();
  // The list mixes values that are no numbers, doubles and unsigned integers beyond the signed
  // 64-bit range, and the seconds just outside the years 1 to 9999.
  for (const json::value& value :
       {json::value("1614574800"), json::value(nullptr), json::value(true),
        json::value(json::array{}), json::value(std::nan("")), json::value(infinity),
        json::value(-infinity), json::value(1e300),
        json::value(std::numeric_limits<std::uint64_t>::max()), json::value(253402300800),
        json::value(-62135596801), json::value(std::numeric_limits<std::int64_t>::min())}) {
    try {
      render_local_time(value, "utcStartSeconds");
      ADD_FAILURE() << "rendered " << value;
    } catch (const velmora::Error& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("utcStartSeconds")) << error.what();
    }
  }
}

}  // namespace
