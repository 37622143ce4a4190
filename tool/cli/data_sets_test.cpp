/*
 * Checks the table of data sets against what depends on it: its own order and file names, the
 * order of saving, the command line parser and the help text. The tests walk kDataSets itself, so
 * a new row is covered without a new test, except that the list of saved files must be extended by
 * hand.
 */
#include "tool/cli/data_sets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tool/cli/command_line.hpp"

namespace {

using velmora::tool::DataSetRow;
using velmora::tool::kDataSets;

TEST(DataSets, RowsStandInTheOrderOfTheirSetsWithAFileEach) {
  std::set<std::string> files;
  for (std::size_t i = 0; i < kDataSets.size(); ++i) {
    // FetchSelection uses the enum value as its bit and row_of must find the same row, so kMaps,
    // value 4, has to be row 4.
    EXPECT_EQ(static_cast<std::size_t>(kDataSets[i].data_set), i);
    EXPECT_EQ(&velmora::tool::row_of(kDataSets[i].data_set), &kDataSets[i]);
    EXPECT_TRUE(files.insert(kDataSets[i].file).second) << kDataSets[i].file;
  }
}

TEST(DataSets, AllStatsSavesTheTitlesFilesBeforeTheAccounts) {
  std::vector<const DataSetRow*> saved;
  for (const DataSetRow& row : kDataSets) saved.push_back(&row);
  // Sorting must put kMaps (row 4) ahead of kIdentities (row 3); the places have to differ, as
  // equal ones would leave the order open.
  std::sort(saved.begin(), saved.end(),
            [](auto a, auto b) { return a->save_place < b->save_place; });
  std::vector<std::string> files;
  for (const DataSetRow* row : saved) files.push_back(row->file);
  EXPECT_EQ(files, (std::vector<std::string>{"stats.json", "match_info.json", "season_loot.json",
                                             "map_list.json", "identities.json", "info.json",
                                             "friendFeed.json", "eventFeed.json", "cp.json",
                                             "connectedAccounts.json", "settings.json"}));
}

// Each option of a data set, short or long, asks for that data set and no other.
TEST(DataSets, EachOptionAsksForItsOwnSetOnly) {
  for (const DataSetRow& row : kDataSets) {
    if (row.long_name.empty()) continue;
    for (const std::string_view name : {row.short_name, row.long_name}) {
      const std::vector<std::string> arguments{std::string(name)};
      const velmora::tool::Options options = velmora::tool::parse_command_line(arguments).options;
      EXPECT_EQ(options.fetch.flags.count(), 1u) << name;
      EXPECT_TRUE(options.fetch.has(row.data_set)) << name;
      EXPECT_FALSE(options.fetch.all_stats) << name;
    }
  }
}

TEST(DataSets, TheHelpListsEachOptionWithItsText) {
  const std::string help = velmora::tool::help_text("velmora-stats");
  for (const DataSetRow& row : kDataSets) {
    if (row.long_name.empty()) continue;
    const std::string listed =
        "  " + std::string(row.short_name) + ", " + std::string(row.long_name);
    const std::size_t at = help.find(listed);
    ASSERT_NE(at, std::string::npos) << listed;
    // Searching from `at` demands the text after its option, not merely somewhere in the help.
    EXPECT_NE(help.find(row.help, at), std::string::npos) << row.help;
  }
}

}  // namespace
