/*
 * Checks the refusal of error records and the classification of files on disk. The first test
 * hands parsed documents straight to refuse_error_record; the second rewrites one file in a
 * temporary directory for each case.
 */
#include "tool/store/saved_record.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/process.hpp"
#include "velmora/json.hpp"

namespace velmora::tool {
namespace {

TEST(RefuseErrorRecord, NamesTheFileAndTheMessage) {
  const auto record = parse_json(R"({"status": "error", "data": {"message": "Not permitted"}})");
  try {
    refuse_error_record(record, "stats/stats.json", "statistics");
    // Reached only if nothing was thrown. The try block is used because the message itself is
    // compared below.
    FAIL() << "an error record was taken for statistics";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "stats/stats.json holds an error record (Not permitted) instead of statistics; "
              "fetch it again");
  }
  // An exception escaping from this bare call would fail the test, so it shows that a success
  // record passes.
  refuse_error_record(parse_json(R"({"status": "success", "data": {}})"), "stats/stats.json",
                      "statistics");
}

TEST(FileHoldsSuccessRecord, OnlyAReadableSuccessRecordCounts) {
  const testing::TempDir dir;
  struct Case {
    const char* content;
    bool success;
  };
  const Case cases[] = {
      {R"({"status": "success", "data": {}})", true},
      {R"({"status": "error", "data": {"message": "Not Found"}})", false},
      {R"({"data": {}})", false},
      {"{\"status\": \"success\"", false},  // cut short
  };
  for (const Case& c : cases) {
    testing::write_file(dir.path() / "stats.json", c.content);
    EXPECT_EQ(file_holds_success_record(dir.path() / "stats.json"), c.success) << c.content;
  }
  EXPECT_FALSE(file_holds_success_record(dir.path() / "missing.json"));
  // The directory exists but is not a regular file, so the answer is false before any read.
  EXPECT_FALSE(file_holds_success_record(dir.path()));
}

}  // namespace
}  // namespace velmora::tool
