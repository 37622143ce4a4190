#include "tool/report/shared_matches.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace velmora::tool {
namespace {

// What makes two rows one match: the history they are of and the match id.
using MatchKey = std::tuple<std::string_view, std::string_view, std::string_view>;

MatchKey key_of(const ArchivedMatch& match) {
  return {match.title, match.mode_type, match.match_id};
}

}  // namespace

std::vector<SharedMatches> shared_matches(
    std::span<const std::span<const ArchivedMatch>> histories) {
  // The players of each match, each once, in the order of `histories`.
  std::map<MatchKey, std::vector<std::size_t>> owners;
  for (std::size_t i = 0; i < histories.size(); ++i) {
    for (const ArchivedMatch& match : histories[i]) {
      std::vector<std::size_t>& of_match = owners[key_of(match)];
      if (of_match.empty() || of_match.back() != i) of_match.push_back(i);
    }
  }
  // Only the pairs with a match in common are split into together and apart.
  std::set<std::pair<std::size_t, std::size_t>> sharing;
  for (const auto& [key, of_match] : owners) {
    for (std::size_t a = 0; a < of_match.size(); ++a) {
      for (std::size_t b = a + 1; b < of_match.size(); ++b) {
        sharing.emplace(of_match[a], of_match[b]);
      }
    }
  }
  const auto played_by = [&](std::size_t player, std::size_t other) {
    std::vector<bool> shared;
    shared.reserve(histories[player].size());
    for (const ArchivedMatch& match : histories[player]) {
      const std::vector<std::size_t>& of_match = owners.at(key_of(match));
      shared.push_back(std::find(of_match.begin(), of_match.end(), other) != of_match.end());
    }
    return shared;
  };
  std::vector<SharedMatches> pairs;
  pairs.reserve(sharing.size());
  for (const auto& [first, second] : sharing) {
    pairs.push_back({first, second, played_by(first, second), played_by(second, first)});
  }
  return pairs;
}

}  // namespace velmora::tool
