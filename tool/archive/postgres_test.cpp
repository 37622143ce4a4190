// The libpq layer's texts: URIs without their passwords, and parameters.
#include "tool/archive/postgres.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using velmora::tool::postgres::numbered_parameters;
using velmora::tool::postgres::redacted_uri;

struct RedactionCase {
  const char* uri;
  const char* shown;
};

void PrintTo(const RedactionCase& c, std::ostream* out) { *out << c.uri; }

class RedactedUri : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(RedactedUri, LeavesOutEveryPassword) {
  EXPECT_EQ(redacted_uri(GetParam().uri), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactedUri,
    ::testing::Values(
        RedactionCase{"postgresql://ann@db.example/stats", "postgresql://ann@db.example/stats"},
        RedactionCase{"postgresql://ann:pw@db.example:5433/stats",
                      "postgresql://ann@db.example:5433/stats"},
        RedactionCase{"postgres://:pw@host/db", "postgres://@host/db"},
        RedactionCase{"postgresql://ann:p%40ss@host/db", "postgresql://ann@host/db"},
        // A password with an "@" of its own: the last "@" ends the user part.
        RedactionCase{"postgresql://ann:p@ss@host/db", "postgresql://ann@host/db"},
        RedactionCase{"postgresql://host/db?password=pw", "postgresql://host/db"},
        RedactionCase{"postgresql://host/db?sslmode=require&password=pw&application_name=v",
                      "postgresql://host/db?sslmode=require&application_name=v"},
        RedactionCase{"postgresql:///db?host=/run/pg&password", "postgresql:///db?host=/run/pg"},
        RedactionCase{"postgresql://ann:pw@host", "postgresql://ann@host"},
        RedactionCase{"postgresql://ann:pw@host#pw", "postgresql://ann@host"},
        RedactionCase{"password=pw host=db", "(a connection text that is no URI)"}));

TEST(NumberedParameters, BecomePostgresParametersOutsideQuotes) {
  EXPECT_EQ(numbered_parameters("SELECT ?1, '?2', ?12 WHERE a = ?"),
            "SELECT $1, '?2', $12 WHERE a = ?");
}

}  // namespace
