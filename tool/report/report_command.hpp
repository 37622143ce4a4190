// File: the --report command: the match archive and the lifetime statistics
// turned into a page with charts and a CSV of every match.
#pragma once

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "tool/store/paths.hpp"

namespace velmora::tool {

/**
 * Reads the matches of `player` (ASCII case ignored), or of every player when
 * none is given, from `dir`/history.sqlite, and `dir`/stats.json when it is
 * there (raw or cleaned; without it, or when it cannot be read, the page says
 * the lifetime part is missing), then writes `dir`/report.html and
 * `dir`/matches.csv atomically and one line to `out` naming the files, the
 * players and the number of matches. A missing archive is an empty one: the
 * page says so, and no archive is created. Throws when `dir` does not exist,
 * when the named player has no archived match, and ArchiveError when the
 * archive cannot be read.
 */
void write_report(const std::optional<std::string>& player,
                  const std::filesystem::path& dir = DIR_NAME, std::ostream& out = std::cout);

}  // namespace velmora::tool
