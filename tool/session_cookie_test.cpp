/*
 * Tests the text clean-up of a pasted cookie and the creation of its private file. The first two
 * tests are tables of inputs and results; the other two work in a temporary directory and look at
 * the mode, the content and the refusal to write over anything.
 */
#include "tool/session_cookie.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "tests/support/process.hpp"

namespace {

using velmora::testing::read_file;
using velmora::testing::TempDir;
using velmora::tool::create_private_file;
using velmora::tool::strip_white_space;

TEST(StripWhiteSpace, RemovesOnlyTheEnds) {
  struct Case {
    const char* text;
    const char* stripped;
  };
  // The second case starts with all six characters that are stripped and has an inner space that
  // must stay.
  for (const Case& c : {Case{"abc", "abc"}, Case{" \t\r\n\v\fabc def\n", "abc def"},
                        Case{"   ", ""}, Case{"", ""}, Case{"\na\n", "a"}}) {
    EXPECT_EQ(strip_white_space(c.text), c.stripped);
  }
}

TEST(CookieFromAnswer, KeepsTheValueOfAPastedNameAndRefusesEmptyAnswers) {
  struct Case {
    const char* answer;
    const char* cookie;
  };
  // The name matches only in upper case and directly followed by "=", so ACT_SSO_COOKIE_EXPIRY=5
  // is kept whole. Only the first "=" belongs to the name, hence "a=b" survives.
  for (const Case& c :
       {Case{"abc", "abc"}, Case{" abc ", " abc "}, Case{"ACT_SSO_COOKIE=abc", "abc"},
        Case{"ACT_SSO_COOKIE=abc;", "abc"}, Case{"  ACT_SSO_COOKIE= abc ;  ", "abc"},
        Case{"ACT_SSO_COOKIE=abc;;", "abc"}, Case{"ACT_SSO_COOKIE=a=b", "a=b"},
        Case{"act_sso_cookie=abc", "act_sso_cookie=abc"},
        Case{"ACT_SSO_COOKIE_EXPIRY=5", "ACT_SSO_COOKIE_EXPIRY=5"}, Case{"ACT_SSO_COOKIE=", ""},
        Case{"ACT_SSO_COOKIE= ; ", ""}, Case{"", ""}, Case{" \t\r", ""}}) {
    EXPECT_EQ(velmora::tool::cookie_from_answer(c.answer), c.cookie) << c.answer;
  }
}

TEST(CreatePrivateFile, OwnerOnlyFromTheStartWhateverTheUmask) {
  TempDir dir;
  // With a umask of 0 nothing is masked out, so the mode found below comes from the function
  // alone. The umask belongs to the whole process and is put back right after the call.
  const mode_t previous = ::umask(0);
  const std::string path = (dir.path() / "cookie.txt").string();
  create_private_file(path, " value with spaces ");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask also covers the set-id and sticky bits, which must be clear.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(path), " value with spaces ");
}

TEST(CreatePrivateFile, RefusesAnExistingPathOrLink) {
  TempDir dir;
  const auto existing = dir.path() / "cookie.txt";
  velmora::testing::write_file(existing, "old");
  EXPECT_THROW(create_private_file(existing.string(), "SECRET"), std::system_error);
  EXPECT_EQ(read_file(existing), "old");

  const auto link = dir.path() / "link.txt";
  // The link's target does not exist, so a plain creating open would follow the link and make it.
  std::filesystem::create_symlink(dir.path() / "target.txt", link);
  try {
    create_private_file(link.string(), "SECRET");
    FAIL() << "wrote through a link";
  } catch (const std::system_error& error) {
    // The error text may be printed, so it must not contain the content.
    EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "target.txt"));
}

}  // namespace
