// File: one SQL text run on a database file with SQLite itself, as another
// program would, for the tests of the match archive.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace velmora::testing {

/** Runs `sql` on `file`; returns the first column of the first row ("" when none). */
inline std::string sql_value(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string value;
  char* error = nullptr;
  const int code = sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int, char** columns, char**) {
        auto& text = *static_cast<std::string*>(out);
        if (text.empty() && columns[0] != nullptr) text = columns[0];
        return 0;
      },
      &value, &error);
  EXPECT_EQ(code, SQLITE_OK) << (error != nullptr ? error : "") << " in " << sql;
  sqlite3_free(error);
  sqlite3_close(db);
  return value;
}

}  // namespace velmora::testing
