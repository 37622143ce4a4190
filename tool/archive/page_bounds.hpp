// File: the bounds on what the match-history pages of one run may add to the
// archive.
//
// The API pages a player's match history 20 matches at a time, each match a
// few kilobytes of JSON (3 to 6 KB in real answers), so even a walk that
// reaches its page limit (500 pages) adds some 50 MB. What a broken or hostile
// server may send is bounded by far less than the 32 MiB of an answer: at most
// MatchArchive::kMaxMatchesPerMerge matches a page (checked where pages are
// merged), at most kMaxMatchBytes of JSON a match and at most kMaxRunBytes of
// matches a run (checked here). A page beyond a bound is refused whole before
// anything of it is merged, so the matches archived before stay as they were.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <optional>
#include <string>

namespace velmora::tool {

/** The most bytes of JSON one match may have: ten times as much as real ones. */
inline constexpr std::size_t kMaxMatchBytes = std::size_t{64} << 10;

/**
 * The most bytes of JSON the matches of one run may have: five times what the
 * page limit of real matches holds.
 */
inline constexpr std::size_t kMaxRunBytes = std::size_t{256} << 20;

/**
 * Why the matches of the match-history answer `history` may not be archived
 * by a run whose earlier pages had `run_bytes` bytes of matches, for a message
 * that goes on after "stopped at page 3: ": a match of more than
 * kMaxMatchBytes bytes of JSON, or more than `max_run_bytes` in all with the
 * earlier pages. Nothing when they may be; then `run_bytes` counts theirs too.
 * An answer without matches brings no bytes.
 */
std::optional<std::string> refused_page(const boost::json::value& history, std::size_t& run_bytes,
                                        std::size_t max_run_bytes);

}  // namespace velmora::tool
