/*
 * Feeds JSON texts to account_summary and checks the result, the exception and the report stream
 * together. Successful inputs are compared as serialized text, so member order counts as well. The
 * failing inputs fall into two groups, absent members and members of the wrong kind, and only the
 * first group may write to the report.
 */
#include "velmora/internal/account_summary.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "velmora/error.hpp"
#include "velmora/json.hpp"

namespace {

namespace json = boost::json;
using velmora::internal::account_summary;

// Parses and serializes around the call, so the tests can state input and output as plain JSON
// text.
std::string summary_of(const std::string& file, std::ostream& report) {
  return json::serialize(account_summary(velmora::parse_json(file), report));
}

TEST(AccountSummary, RenamesAndOrdersTheMembersKeepingTheIdentitiesInOrder) {
  std::ostringstream report;
  // The members "extra", "x" and "other" must vanish, and the second accountID, an object, must
  // come through whole.
  const std::string summary = summary_of(
      R"({"extra":1,"identities":[{"accountID":7,"username":"A#1","provider":"battle","x":0},)"
      R"({"provider":"psn","username":"B","accountID":{"id":[1,2]}}],)"
      R"("userInfo":{"other":true,"userName":"Me"}})",
      report);
  EXPECT_EQ(summary, R"({"userName":"Me","identities":[)"
                     R"({"platform":"battle","gamertag":"A#1","accountID":7},)"
                     R"({"platform":"psn","gamertag":"B","accountID":{"id":[1,2]}}]})");
  EXPECT_EQ(report.str(), "");
}

TEST(AccountSummary, AbsentIdentitiesGiveAnEmptyList) {
  std::ostringstream report;
  EXPECT_EQ(summary_of(R"({"userInfo":{"userName":"Me"}})", report),
            R"({"userName":"Me","identities":[]})");
  EXPECT_EQ(summary_of(R"({"userInfo":{"userName":"Me"},"identities":[]})", report),
            R"({"userName":"Me","identities":[]})");
}

TEST(AccountSummary, FirstMissingMemberIsReportedOnceAndNamed) {
  struct Case {
    const char* file;
    const char* member;
  };
  // Some files lack several members, to pin the order of the look-ups: with an empty "userInfo"
  // and an incomplete identity, "userName" is named, and an identity with just a provider is
  // reported for "username", not "accountID". In the last file the first identity is complete and
  // the second one fails.
  const std::vector<Case> cases = {
      {R"({})", "userInfo"},
      {R"({"userInfo":{}})", "userName"},
      {R"({"userInfo":{},"identities":[{"username":"A"}]})", "userName"},
      {R"({"userInfo":{"userName":"Me"},"identities":[{"username":"A","accountID":1}]})",
       "provider"},
      {R"({"userInfo":{"userName":"Me"},"identities":[{"provider":"battle"}]})", "username"},
      {R"({"userInfo":{"userName":"Me"},"identities":[{"provider":"battle","username":"A"}]})",
       "accountID"},
      {R"({"userInfo":{"userName":"Me"},"identities":[)"
       R"({"provider":"p","username":"A","accountID":1},{"provider":"p","accountID":1}]})",
       "username"},
  };
  for (const Case& c : cases) {
    std::ostringstream report;
    try {
      summary_of(c.file, report);
      ADD_FAILURE() << "no failure for " << c.file;
    } catch (const velmora::MissingMember& error) {
      EXPECT_EQ(error.member(), c.member) << c.file;
      EXPECT_NE(std::string(error.what()).find(std::string("'") + c.member + "'"),
                std::string::npos)
          << error.what();
    }
    // Compares the whole stream, so a second line for the same failure would be noticed.
    EXPECT_EQ(report.str(), std::string("Error: A required field is missing in the data. "
                                        "Details: '") +
                                c.member + "'\n")
        << c.file;
  }
}

TEST(AccountSummary, MembersOfTheWrongKindFailWithoutTheMissingMemberLine) {
  // Each file has one fault. A null username counts as present but of the wrong kind, so it must
  // not be reported as missing.
  const std::vector<const char*> files = {
      R"([])",
      R"({"userInfo":"Me"})",
      R"({"userInfo":{"userName":5}})",
      R"({"userInfo":{"userName":"Me"},"identities":{}})",
      R"({"userInfo":{"userName":"Me"},"identities":[3]})",
      R"({"userInfo":{"userName":"Me"},"identities":[{"provider":1,"username":"A","accountID":1}]})",
      R"({"userInfo":{"userName":"Me"},"identities":[{"provider":"p","username":null,"accountID":1}]})",
  };
  for (const char* file : files) {
    std::ostringstream report;
    try {
      summary_of(file, report);
      ADD_FAILURE() << "no failure for " << file;
    } catch (const velmora::MissingMember& error) {
      // Caught apart from Error, because a wrong kind announced as a missing member is a failure
      // of this test.
      ADD_FAILURE() << "reported as missing: " << error.what();
    } catch (const velmora::Error& error) {
      EXPECT_NE(std::string(error.what()).find("userInfo.json"), std::string::npos) << error.what();
    }
    EXPECT_EQ(report.str(), "") << file;
  }
}

}  // namespace
