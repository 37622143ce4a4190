/*
 * Turns the mapping documents that came back as error records into printable lines and writes them
 * to a stream. The report hands the library's cached documents to the line builder, which yields
 * no lines for null, so nothing is written then.
 */
#include "tool/fetch/mapping_failures.hpp"

#include <ostream>
#include <utility>

#include "tool/fetch/error_description.hpp"
#include "velmora/common.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {

std::vector<std::string> mapping_failure_lines(const velmora::MappingDocuments* documents) {
  std::vector<std::string> lines;
  if (documents == nullptr) return lines;
  // Pairs each file name with a pointer into `documents`, so nothing is copied; the order here is
  // the order of the lines.
  const std::pair<const char*, const boost::json::value*> named[] = {
      {"weapon-ids.json", &documents->weapons},
      {"game-modes.json", &documents->modes},
      {"perks.json", &documents->perks},
  };
  for (const auto& [name, document] : named) {
    if (!velmora::is_error_record(*document)) continue;
    lines.push_back(std::string("mapping document ") + name + " of VELMORA_MAPPINGS_URL: " +
                    describe_error_record(*document, false) + "; the labels it gives stay null");
  }
  return lines;
}

void report_mapping_failures(std::ostream& out) {
  for (const std::string& line : mapping_failure_lines(velmora::Common::cachedMappings())) {
    out << line << '\n';
  }
}

}  // namespace velmora::tool
