// File: text from elsewhere as it may be shown on a terminal.
//
// Names come from the API and from the user, in any script: "Zoë Bär" must
// read as written. What must not pass is what a terminal acts on: control
// characters, which can move the cursor, retitle the window or clear the
// screen, and bytes that are no UTF-8, which a terminal may take as the start
// of such a sequence.
#pragma once

#include <string>
#include <string_view>

namespace velmora::tool {

/**
 * `text` with its valid UTF-8 characters kept as written and everything else
 * written as \xNN (lowercase hex) per byte: C0 controls (0x00 to 0x1F), DEL,
 * the C1 controls U+0080 to U+009F, the backslash (so an escape in the output
 * is never ambiguous), and every byte that is no part of a valid UTF-8
 * character (a stray continuation byte, a cut sequence, an overlong form, a
 * surrogate, a code point beyond U+10FFFF).
 * Example: "Zo\xc3\xab\x1b[2J" gives "Zoë\x1b[2J" with the escape written out.
 */
std::string terminal_text(std::string_view text);

}  // namespace velmora::tool
