/*
 * Checks how archive_line shows names: letters beyond ASCII stay as written, while control
 * characters become visible escapes.
 */
#include "tool/archive/archived_fetch.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmora::tool::ArchivedFetch;

TEST(ArchiveLine, ShowsANameAsWrittenWithItsControlCharactersEscaped) {
  ArchivedFetch archived;
  archived.added = 20;
  archived.total = 20;
  archived.player = "Zo\xc3\xa9 B\xc3\xa4r Ren#3390211";
  EXPECT_NE(velmora::tool::archive_line(archived, "Warzone")
                .find(" for Zo\xc3\xa9 B\xc3\xa4r Ren#3390211,"),
            std::string::npos)
      << velmora::tool::archive_line(archived, "Warzone");
  // The bytes c2 9b encode the control character U+009B, so both come out escaped, while c3 a9
  // remains a letter.
  archived.player = "\x1b]2;TITLE\x07Zo\xc3\xa9\xc2\x9b";
  EXPECT_NE(velmora::tool::archive_line(archived, "Warzone")
                .find(" for \\x1b]2;TITLE\\x07Zo\xc3\xa9\\xc2\\x9b,"),
            std::string::npos)
      << velmora::tool::archive_line(archived, "Warzone");
}

}  // namespace
