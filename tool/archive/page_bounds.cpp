/*
 * Measures a page of matches by their serialized size and either returns the reason for refusing
 * it or adds it to the run's total. A history without a match list passes uncounted.
 */
#include "tool/archive/page_bounds.hpp"

#include <boost/json/serialize.hpp>

#include "velmora/response_record.hpp"

namespace velmora::tool {

std::optional<std::string> refused_page(const boost::json::value& history, std::size_t& run_bytes,
                                        std::size_t max_run_bytes) {
  const boost::json::array* matches = history_matches(history);
  if (matches == nullptr) return std::nullopt;
  std::size_t page_bytes = 0;
  for (const boost::json::value& match : *matches) {
    // As much as the archive keeps of it: the match as JSON text.
    const std::size_t bytes = boost::json::serialize(match).size();
    if (bytes > kMaxMatchBytes) {
      return "the API answered with a match larger than " + std::to_string(kMaxMatchBytes >> 10) +
             " KiB, the most a match may hold";
    }
    page_bytes += bytes;
  }
  // The first test keeps the subtraction from wrapping below zero: with a limit of 10, a run at 5
  // and a page of 6, 5 > 4 refuses.
  if (page_bytes > max_run_bytes || run_bytes > max_run_bytes - page_bytes) {
    return "the matches of this run would come to more than " +
           std::to_string(max_run_bytes >> 20) + " MiB, the most one run may add";
  }
  run_bytes += page_bytes;
  return std::nullopt;
}

}  // namespace velmora::tool
