// File: the lines a command prints for mapping documents that came back as errors.
//
// With VELMORA_MAPPINGS_URL set, the library fetches the three mapping
// documents from that folder. One that comes back as an error record (an HTTP
// error status, a time-out) fails nothing: the labels it gives just stay
// null. The library keeps what it fetched (velmora::Common::cachedMappings)
// and prints nothing; the tool names each failed document on standard error,
// so that null labels do not go unexplained.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "velmora/mapping_documents.hpp"

namespace velmora::tool {

/**
 * One line per document of `documents` that is an error record, in the order
 * they are fetched, without line breaks: "mapping document perks.json of
 * VELMORA_MAPPINGS_URL: " and what the record says (describe_error_record),
 * then "; the labels it gives stay null". None when `documents` is null.
 */
std::vector<std::string> mapping_failure_lines(const velmora::MappingDocuments* documents);

/** Writes the lines of the documents the library has read (if any) to `out`. */
void report_mapping_failures(std::ostream& out);

}  // namespace velmora::tool
