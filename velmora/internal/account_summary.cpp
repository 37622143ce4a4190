/*
 * Turns the parsed contents of the user file into a smaller object with renamed members.
 * account_summary checks the outer object and the user name, then passes each identity to
 * summarise_identity. Both fetch members through required, which reports an absent one and throws,
 * and check kinds through as_object and as_text, which throw without reporting.
 */
#include "velmora/internal/account_summary.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>
#include <string_view>

#include "velmora/error.hpp"

namespace velmora::internal {
namespace {

namespace json = boost::json;

// Used only to name the file in messages; nothing here opens it.
constexpr const char* kFile = "userInfo.json";

// Builds texts such as: userInfo.json: "identities" is not an array.
[[noreturn]] void wrong_kind(std::string_view what, std::string_view expected) {
  throw Error(std::string(kFile) + ": " + std::string(what) + " is not " + std::string(expected));
}

// The reference points into `value`, so it is valid only as long as the caller's document.
const json::object& as_object(const json::value& value, std::string_view what) {
  if (!value.is_object()) wrong_kind(what, "an object");
  return value.get_object();
}

// Returns the JSON value and not its string, so that it can go into the result as it is.
const json::value& as_text(const json::value& value, std::string_view what) {
  if (!value.is_string()) wrong_kind(what, "a text");
  return value;
}

// The member `key` of `object`; reports and throws MissingMember when it is absent.
const json::value& required(const json::object& object, std::string_view key,
                            std::ostream& report) {
  const json::value* member = object.if_contains(key);
  if (member == nullptr) {
    report << "Error: A required field is missing in the data. Details: '" << key << "'"
           << std::endl;
    throw MissingMember(kFile, std::string(key));
  }
  return *member;
}

json::value summarise_identity(const json::value& identity, std::size_t index,
                               std::ostream& report) {
  // Messages count from one: index 0 is "identity 1".
  const std::string where = "identity " + std::to_string(index + 1);
  const json::object& fields = as_object(identity, where);
  const json::value& provider =
      as_text(required(fields, "provider", report), where + "'s \"provider\"");
  const json::value& username =
      as_text(required(fields, "username", report), where + "'s \"username\"");
  // Has no kind check: a number, a text or an object passes through unchanged.
  const json::value& account_id = required(fields, "accountID", report);
  return json::object{{"platform", provider}, {"gamertag", username}, {"accountID", account_id}};
}

}  // namespace

json::value account_summary(const json::value& user_info, std::ostream& report) {
  const json::object& file = as_object(user_info, "the file's value");
  const json::object& user = as_object(required(file, "userInfo", report), "\"userInfo\"");
  // Checked before the identities are looked at, so a bad user name is the failure reported even
  // when an identity is faulty too.
  const json::value& user_name =
      as_text(required(user, "userName", report), "\"userInfo\".\"userName\"");

  json::array identities;
  if (const json::value* listed = file.if_contains("identities")) {
    if (!listed->is_array()) wrong_kind("\"identities\"", "an array");
    const json::array& entries = listed->get_array();
    identities.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
      identities.push_back(summarise_identity(entries[index], index, report));
    }
  }
  return json::object{{"userName", user_name}, {"identities", std::move(identities)}};
}

}  // namespace velmora::internal
