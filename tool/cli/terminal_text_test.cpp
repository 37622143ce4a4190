#include "tool/cli/terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TerminalCase {
  std::string text;
  std::string shown;
};

class TerminalText : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalText, KeepsLettersAndEscapesWhatATerminalActsOn) {
  EXPECT_EQ(velmora::tool::terminal_text(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalText,
    ::testing::Values(
        TerminalCase{"Kestrel#4820175", "Kestrel#4820175"},
        // Letters of any script, two to four bytes, as written.
        TerminalCase{"Zo\xc3\xa9 B\xc3\xa4r Ren#3390211", "Zo\xc3\xa9 B\xc3\xa4r Ren#3390211"},
        TerminalCase{"\xe5\xa4\xa9\xe4\xbd\xbf", "\xe5\xa4\xa9\xe4\xbd\xbf"},
        TerminalCase{"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},
        // C0 controls, DEL and the backslash.
        TerminalCase{"a\x1b[2Jb", "a\\x1b[2Jb"}, TerminalCase{std::string("a\0b", 3), "a\\x00b"},
        TerminalCase{"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"}, TerminalCase{"a\x7f", "a\\x7f"},
        TerminalCase{"a\\b", "a\\x5cb"},
        // C1 controls (CSI is U+009B) are escaped, the letters just after them are not.
        TerminalCase{"\xc2\x9b"
                     "2J",
                     "\\xc2\\x9b2J"},
        TerminalCase{"\xc2\x85", "\\xc2\\x85"},
        TerminalCase{"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
        // Bytes that are no UTF-8: stray, cut, overlong, surrogate, beyond U+10FFFF.
        TerminalCase{"\x80x", "\\x80x"}, TerminalCase{"Zo\xc3", "Zo\\xc3"},
        TerminalCase{"\xc3"
                     "A",
                     "\\xc3A"},
        TerminalCase{"\xc0\xaf", "\\xc0\\xaf"}, TerminalCase{"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        TerminalCase{"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        TerminalCase{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        TerminalCase{"\xff\xfe", "\\xff\\xfe"}));

}  // namespace
