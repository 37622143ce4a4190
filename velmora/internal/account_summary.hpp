// File: the account summary built from the contents of "userInfo.json".
//
//   {"userInfo": {"userName": "Name"},
//    "identities": [{"provider": "battle", "username": "Name#1", "accountID": 7}]}
// becomes
//   {"userName": "Name",
//    "identities": [{"platform": "battle", "gamertag": "Name#1", "accountID": 7}]}
//
// The required members are looked up in this order: "userInfo", its
// "userName", then each identity's "provider", "username" and "accountID" in
// the file's order. "identities" may be absent (no identities); other members
// are ignored.
#pragma once

#include <boost/json/value.hpp>
#include <ostream>

namespace velmora::internal {

/**
 * Builds the summary of `user_info`. At the first missing required member it
 * writes "Error: A required field is missing in the data. Details: 'name'" and
 * a line break to `report`, then throws MissingMember naming it. A member of
 * the wrong kind (an "identities" that is no array, a "userName" that is no
 * text, ...) throws velmora::Error saying which; nothing is written then.
 */
boost::json::value account_summary(const boost::json::value& user_info, std::ostream& report);

}  // namespace velmora::internal
