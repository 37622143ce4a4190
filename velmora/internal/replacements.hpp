// File: the display-name table.
//
// Maps the game's internal identifiers (maps, modes, weapons, equipment,
// scorestreaks, field upgrades and a few categories) to the names players know.
// Looked up by exact, case-sensitive match of the whole text.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace velmora {

/** One row of the table. */
struct Replacement {
  std::string_view identifier;
  std::string_view display_name;
};

/** The table in its written order (286 rows; "mp_donetsk" stands twice). */
std::span<const Replacement> replacements();

/** The display name of an identifier, or nothing when the text is no identifier. */
std::optional<std::string_view> display_name(std::string_view text);

/**
 * The display name of `text` when it is an identifier of the table, otherwise
 * `text` itself: "mp_donetsk" gives "Verdansk", "Verdansk" stays "Verdansk".
 */
std::string_view display_name_or_text(std::string_view text);

}  // namespace velmora
