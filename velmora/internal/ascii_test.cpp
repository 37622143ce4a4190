/*
 * Checks the ASCII helpers on ordinary text and on the bytes where locale-aware functions could
 * behave differently, such as those above 127.
 */
#include "velmora/internal/ascii.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(StripAsciiWhitespace, RemovesOnlyTheEnds) {
  struct Case {
    const char* text;
    const char* stripped;
  };
  // The byte 0xA0 is a no-break space in Latin-1 but not ASCII white space, so it stays.
  for (const Case& c :
       {Case{"abc", "abc"}, Case{" \t\r\n\v\fabc def\n", "abc def"}, Case{"   ", ""}, Case{"", ""},
        Case{"\na\n", "a"}, Case{"\xa0x\xa0", "\xa0x\xa0"}}) {
    EXPECT_EQ(strip_ascii_whitespace(c.text), c.stripped) << c.text;
  }
}

TEST(AsciiCase, FoldsLettersOnly) {
  EXPECT_EQ(ascii_str_to_lower("Kestrel#4820175 ÄB"), "kestrel#4820175 Äb");
  EXPECT_TRUE(ascii_equal_ignore_case("Application/JSON", "application/json"));
  EXPECT_FALSE(ascii_equal_ignore_case("json", "jsons"));
  EXPECT_FALSE(ascii_equal_ignore_case("[", "{"));  // '[' + 32 is '{'
  // 0xC4 is "Ä" in Latin-1, and a Latin-1 locale would turn it into 0xE4.
  EXPECT_EQ(ascii_to_lower('\xc4'), '\xc4');
}

TEST(AsciiEscapeUnprintable, EscapesControlBytesBackslashesAndNonAscii) {
  EXPECT_EQ(ascii_escape_unprintable("Not Found"), "Not Found");
  EXPECT_EQ(ascii_escape_unprintable("a\x1b[2Jb\r\n"), "a\\x1b[2Jb\\x0d\\x0a");
  // The backslash is escaped too, so a literal "\x" in the input cannot pass for an escape.
  EXPECT_EQ(ascii_escape_unprintable("C:\\x \xc3\xa9"), "C:\\x5cx \\xc3\\xa9");
  // The length is given because a plain C string would end at the zero byte and be empty.
  EXPECT_EQ(ascii_escape_unprintable(std::string_view("\0", 1)), "\\x00");
}

}  // namespace
}  // namespace velmora
