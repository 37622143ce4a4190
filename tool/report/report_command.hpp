// File: the --report command: the match archive and the lifetime statistics
// turned into a page with charts and a CSV of every match.
#pragma once

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tool/store/paths.hpp"

namespace velmora::tool {

/**
 * Reads the matches of `player` (ASCII case ignored), or of every player when
 * none is given, from `dir`/history.sqlite, and `dir`/stats.json when it is
 * there (raw or cleaned; without it, or when it cannot be read, the page says
 * the lifetime part is missing), then writes `dir`/report.html and
 * `dir`/matches.csv atomically and one line to `out` naming the files, the
 * players and the number of matches. Without a named player, a missing
 * archive is an empty one: the page says so, `dir` is made when missing, and
 * no archive is created. A named player is found by any spelling the archive
 * knows, and a name with its #number also finds a history keyed by the name
 * alone. Throws when the named player has no archived match (also when there
 * is no archive, or no `dir`: nothing is written then), and ArchiveError when
 * the archive cannot be read. With `archive_uri` the matches come from that
 * PostgreSQL database instead of the file (the page and the CSV still go to
 * `dir`). With `group` (the names of a --players file) the page shows
 * those players, each found as a named player is; one the archive does not
 * hold is left out with a note on standard error, and none is an error.
 */
void write_report(const std::optional<std::string>& player,
                  const std::filesystem::path& dir = DIR_NAME, std::ostream& out = std::cout,
                  const std::optional<std::string>& archive_uri = {},
                  const std::vector<std::string>& group = {});

}  // namespace velmora::tool
