/*
 * Checks the wording, order and selection of the lines built for failed mapping documents, on
 * documents parsed from literal JSON.
 */
#include "tool/fetch/mapping_failures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/json.hpp"

namespace {

using velmora::MappingDocuments;
using velmora::parse_json;
using velmora::tool::mapping_failure_lines;

TEST(MappingFailureLines, NamesEachDocumentThatIsAnErrorRecordInFetchOrder) {
  MappingDocuments documents;
  documents.weapons = parse_json(R"({"status":"error","data":{"type":"timeout",)"
                                 R"("message":"the request did not complete within 30 seconds"}})");
  // A plain mapping between two failed documents: it must be skipped without ending the loop, so
  // the perks line still follows the weapons line.
  documents.modes = parse_json(R"({"war":"Team Deathmatch"})");
  documents.perks =
      parse_json(R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})");
  EXPECT_EQ(mapping_failure_lines(&documents),
            (std::vector<std::string>{
                "mapping document weapon-ids.json of VELMORA_MAPPINGS_URL: the request did not "
                "complete within 30 seconds; run again later; the labels it gives stay null",
                "mapping document perks.json of VELMORA_MAPPINGS_URL: the server answered with "
                "HTTP error status \"Not Found\"; the labels it gives stay null"}));
}

TEST(MappingFailureLines, NoneForDocumentsThatCameOrNoneRead) {
  MappingDocuments documents;
  documents.weapons = parse_json("{}");
  documents.modes = parse_json("{}");
  // Having a "status" member does not make a document an error record; this one says "success" and
  // must give no line.
  documents.perks = parse_json(R"({"status":"success"})");
  EXPECT_TRUE(mapping_failure_lines(&documents).empty());
  // Null stands for documents that were never read and must not be dereferenced.
  EXPECT_TRUE(mapping_failure_lines(nullptr).empty());
}

}  // namespace
