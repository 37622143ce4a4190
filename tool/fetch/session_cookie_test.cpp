/*
 * Checks how an answer at the cookie prompt becomes a cookie, through a table of answers and
 * expected results.
 */
#include "tool/fetch/session_cookie.hpp"

#include <gtest/gtest.h>

namespace {

using velmora::tool::cookie_from_answer;

TEST(CookieFromAnswer, KeepsTheValueOfAPastedNameAndRefusesEmptyAnswers) {
  struct Case {
    const char* answer;
    const char* cookie;
  };
  // A bare answer keeps its spaces, while a named one loses them; only the first "=" separates,
  // and the name must match in case.
  for (const Case& c :
       {Case{"abc", "abc"}, Case{" abc ", " abc "}, Case{"ACT_SSO_COOKIE=abc", "abc"},
        Case{"ACT_SSO_COOKIE=abc;", "abc"}, Case{"  ACT_SSO_COOKIE= abc ;  ", "abc"},
        Case{"ACT_SSO_COOKIE=abc;;", "abc"}, Case{"ACT_SSO_COOKIE=a=b", "a=b"},
        Case{"act_sso_cookie=abc", "act_sso_cookie=abc"},
        Case{"ACT_SSO_COOKIE_EXPIRY=5", "ACT_SSO_COOKIE_EXPIRY=5"}, Case{"ACT_SSO_COOKIE=", ""},
        Case{"ACT_SSO_COOKIE= ; ", ""}, Case{"", ""}, Case{" \t\r", ""}}) {
    EXPECT_EQ(cookie_from_answer(c.answer), c.cookie) << c.answer;
  }
}

}  // namespace
