// File: the data sets a fetch can ask for, one row each.
//
// A data set is one answer of the API saved as one file: the player's
// statistics, the match history, and the nine sets that a fetch option asks
// for. Its row holds everything the tool knows of it: the option that asks
// for it, the library call that fetches it, its file, its place in the order
// of saving, and how it depends on the title and on userInfo.json. The parser,
// the help, the fetch driver and the tests read these rows; adding a data set
// is adding a row (and its call to the library).
#pragma once

#include <array>
#include <bitset>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "tool/cli/title_choice.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/**
 * The data sets, in the order a fetch asks for them: the statistics and the
 * match history first (a plain fetch asks for these two), then the sets of
 * the fetch options in the options' order.
 */
enum class DataSet : std::size_t {
  kStats,
  kMatchHistory,
  kSeasonLoot,
  kIdentities,
  kMaps,
  kInfo,
  kFriendFeed,
  kEventFeed,
  kCodPoints,
  kConnectedAccounts,
  kSettings,
};

inline constexpr std::size_t kDataSetCount = 11;

/** What a data set's request asks about besides the facade. */
struct FetchTarget {
  /** The player as given or typed. */
  std::string player;
  TitleChoice choice;
};

/**
 * The pending library call of a data set. `title` is the facade's object of
 * target.choice.title; the call takes its arguments by value, so nothing of
 * `target` is needed once it returns.
 */
using DataSetCall = boost::asio::awaitable<boost::json::value> (*)(velmora::API& api,
                                                                   velmora::GameDataCommons& title,
                                                                   const FetchTarget& target);

/** One data set. */
struct DataSetRow {
  DataSet data_set;
  /** The fetch option that asks for it ("-sl"), empty for the two sets of a plain fetch. */
  std::string_view short_name;
  std::string_view long_name;
  std::string_view help;
  /** Its file in the fetch's folder, from tool/store/paths.hpp. */
  const char* file;
  /** What progress and the notes call it: "season loot". */
  std::string_view label;
  /** Its place among the files that -a saves (see kDataSets). */
  std::size_t save_place;
  /** The library call; null for the account summary, made from userInfo.json without one. */
  DataSetCall call;
  /** Whether the player's name is part of its request (a "Not Found" then hints at the name). */
  bool names_the_player = false;
  /**
   * Whether it reads userInfo.json: the summary and the requests that name
   * the player's own first identity. When the summary fails, none of them is asked.
   */
  bool reads_user_info = false;
  /** Whether -a leaves it out when userInfo.json is missing: the account's sets but identities. */
  bool needs_user_info_file = false;
  /**
   * Whether a title may decline it: the library refuses the Warzone titles'
   * season loot and map list before sending anything.
   */
  bool title_may_refuse = false;
};

/**
 * Every data set, in the order of DataSet.
 *
 * -a saves in save_place order, which differs from the fetch order in one
 * place only: the map list is saved before the identities. The files of the
 * title (statistics, history, season loot, map list) come first, then the
 * account's, while the fetch order is the options' order, where -id stands
 * before -m.
 */
extern const std::array<DataSetRow, kDataSetCount> kDataSets;

/** The row of a data set. */
const DataSetRow& row_of(DataSet data_set);

/** A set of data sets, one bit each, indexed by DataSet. */
using DataSetFlags = std::bitset<kDataSetCount>;

/** The data sets of a fetch and the title and network to ask them for. */
struct FetchSelection {
  /** -a: every data set. */
  bool all_stats = false;
  /** The data sets whose fetch options were given. */
  DataSetFlags flags;
  /** The title and network to fetch for; their files go to fetch_directory(title_choice). */
  TitleChoice title_choice = {};

  bool has(DataSet data_set) const { return flags.test(static_cast<std::size_t>(data_set)); }
  void set(DataSet data_set) { flags.set(static_cast<std::size_t>(data_set)); }
  bool operator==(const FetchSelection&) const = default;
};

}  // namespace velmora::tool
