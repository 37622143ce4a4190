/*
 * Feeds small JSON texts through parse_json() to the record helpers and checks what they accept,
 * refuse and point to. Most inputs differ from a valid record in one respect, such as a missing
 * status, a status of another kind or "data" that is no object. Where a helper returns a pointer,
 * the parsed value is kept in a variable for as long as the pointer is read.
 */
#include "velmora/response_record.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velmora/json.hpp"

namespace velmora {
namespace {

TEST(ResponseRecord, TellsSuccessFromErrorRecords) {
  EXPECT_TRUE(is_success_record(parse_json(R"({"status": "success", "data": {}})")));
  EXPECT_FALSE(is_error_record(parse_json(R"({"status": "success", "data": {}})")));
  EXPECT_TRUE(is_error_record(parse_json(R"({"status": "error", "data": {}})")));
  // A status that is no text cannot equal "success", so a number makes an error record, not an
  // unknown one.
  EXPECT_TRUE(is_error_record(parse_json(R"({"status": 5})")));
  // A file without a status is no record of the API's at all.
  EXPECT_FALSE(is_error_record(parse_json(R"({"mode": {}})")));
  EXPECT_FALSE(is_error_record(parse_json("[1]")));
  EXPECT_TRUE(is_response_record(parse_json(R"({"status": null})")));
  EXPECT_FALSE(is_response_record(parse_json(R"({"data": {}})")));
  // The text "status" on its own is a string value and not an object with that member.
  EXPECT_FALSE(is_response_record(parse_json(R"("status")")));
}

TEST(ErrorRecordMessage, GivesTheMessageReadyForTheTerminal) {
  EXPECT_EQ(error_record_message(parse_json(
                R"({"status": "error", "data": {"type": "http_error", "message": "Not Found"}})")),
            "Not Found");
  // The JSON escapes decode to the control bytes 1b and 0a, which must come back as the visible
  // texts \x1b and \x0a, while the printable "[2J" stays as it is.
  EXPECT_EQ(error_record_message(
                parse_json(R"({"status": "error", "data": {"message": "bad\u001b[2J\nname"}})")),
            "bad\\x1b[2J\\x0aname");
  // With no object under "data" the status is used, written as JSON, hence the quotation marks
  // around error.
  EXPECT_EQ(error_record_message(parse_json(R"({"status": "error", "data": null})")),
            R"(status "error")");
  // The empty message yields to the numeric status_code.
  EXPECT_EQ(
      error_record_message(parse_json(
          R"({"status":"error","data":{"type":"http_error","message":"","status_code":420}})")),
      "HTTP status 420");
}

TEST(AnswerData, TheWholeRecordOrItsDataAlike) {
  // Which part of the input the result must point to: its "data" member, the input object itself,
  // or nothing.
  enum class Found { kData, kItself, kNothing };
  struct Case {
    const char* text;
    Found found;
  };
  for (const Case& one : {
           Case{R"({"status": "success", "data": {"username": "A"}})", Found::kData},
           Case{R"({"data": {"username": "A"}})", Found::kData},
           Case{R"({"username": "A", "lifetime": {}})", Found::kItself},
           Case{R"({})", Found::kItself},
           Case{R"({"status": "error", "data": {"username": "A"}})", Found::kNothing},
           Case{R"({"status": null, "data": {"username": "A"}})", Found::kNothing},
           Case{R"({"status": "success", "username": "A"})", Found::kNothing},
           Case{R"({"status": "success", "data": [1]})", Found::kNothing},
           Case{R"({"data": "text"})", Found::kNothing},
           Case{R"([{"username": "A"}])", Found::kNothing},
           Case{"null", Found::kNothing},
       }) {
    SCOPED_TRACE(one.text);
    // Named so that it outlives data, which points into it.
    const boost::json::value answer = parse_json(one.text);
    const boost::json::object* data = answer_data(answer);
    switch (one.found) {
      case Found::kData:
        ASSERT_NE(data, nullptr);
        // Compares addresses, not contents, so a copy of the "data" object would fail.
        EXPECT_EQ(data, answer.at("data").if_object());
        break;
      case Found::kItself:
        // For {} this shows that an empty object still counts as data and is not mistaken for a
        // missing one.
        EXPECT_EQ(data, answer.if_object());
        break;
      case Found::kNothing:
        EXPECT_EQ(data, nullptr);
        break;
    }
  }
}

TEST(HistoryMatches, OnlyASuccessRecordsMatchArray) {
  const boost::json::value history =
      parse_json(R"({"status": "success", "data": {"matches": [{"matchID": "1"}, 2]}})");
  // Stops before the next line would dereference null.
  ASSERT_NE(history_matches(history), nullptr);
  // The second element is the number 2, which shows that the array is handed over without looking
  // at its elements.
  EXPECT_EQ(history_matches(history)->size(), 2u);
  ASSERT_NE(success_data(history), nullptr);
  EXPECT_TRUE(success_data(history)->contains("matches"));

  // Each text breaks one link of the chain: success status, "data" as an object, "matches" as an
  // array. The fifth has the array but no status, which answer_data() would accept and
  // history_matches() does not.
  for (const char* text :
       {R"({"status": "error", "data": {"matches": []}})",
        R"({"status": "success", "data": {"matches": {}}})", R"({"status": "success", "data": []})",
        R"({"status": "success"})", R"({"data": {"matches": []}})", "null"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(history_matches(parse_json(text)), nullptr);
  }
  EXPECT_EQ(success_data(parse_json(R"({"status": "error", "data": {}})")), nullptr);
}

}  // namespace
}  // namespace velmora
