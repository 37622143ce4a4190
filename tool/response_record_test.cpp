/*
 * Feeds small JSON literals to the record functions and checks how they are classified, which
 * message they give and what is thrown. The cases include odd shapes, such as a numeric status, a
 * top-level array and null data.
 */
#include "tool/response_record.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

TEST(ResponseRecord, TellsSuccessFromErrorRecords) {
  EXPECT_TRUE(is_success_record(parse_json(R"({"status": "success", "data": {}})")));
  EXPECT_FALSE(is_error_record(parse_json(R"({"status": "success", "data": {}})")));
  EXPECT_TRUE(is_error_record(parse_json(R"({"status": "error", "data": {}})")));
  // A status of another type than string is still a status, so it makes an error record.
  EXPECT_TRUE(is_error_record(parse_json(R"({"status": 5})")));
  // A file without a status is no record of the API's at all.
  EXPECT_FALSE(is_error_record(parse_json(R"({"mode": {}})")));
  EXPECT_FALSE(is_error_record(parse_json("[1]")));
}

TEST(ErrorRecordMessage, GivesTheMessageReadyForTheTerminal) {
  EXPECT_EQ(error_record_message(parse_json(
                R"({"status": "error", "data": {"type": "http_error", "message": "Not Found"}})")),
            "Not Found");
  EXPECT_EQ(error_record_message(parse_json(
                R"({"status": "error", "data": {"message": "bad\u001b[2J\nname"}})")),
            "bad\\x1b[2J\\x0aname");
  // Null data has no message, so the status is reported instead.
  EXPECT_EQ(error_record_message(parse_json(R"({"status": "error", "data": null})")),
            R"(status "error")");
}

TEST(RefuseErrorRecord, NamesTheFileAndTheMessage) {
  const auto record = parse_json(R"({"status": "error", "data": {"message": "Not permitted"}})");
  try {
    refuse_error_record(record, "stats/stats.json", "statistics");
    // Reached only when nothing was thrown; without it the test would pass silently.
    FAIL() << "an error record was taken for statistics";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "stats/stats.json holds an error record (Not permitted) instead of statistics; "
              "fetch it again");
  }
  // An exception escaping from this call would fail the test, so no assertion is needed.
  refuse_error_record(parse_json(R"({"status": "success", "data": {}})"), "stats/stats.json",
                      "statistics");
}

}  // namespace
}  // namespace velmora::tool
