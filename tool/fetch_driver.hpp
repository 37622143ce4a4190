// File: the fetch driver, the tool's default command.
//
// Takes the session cookie from cookie.txt (or asks for it and stores it), asks
// for the player when none was given, logs in and downloads the chosen data
// sets into the stats directory, each as one file in the tool's JSON format.
// An error answer never replaces a file that holds data, and never goes
// unreported: the run then ends with a failure after saving everything else.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tool/progress.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** The prompt for the player when none was given. */
inline constexpr std::string_view kPlayerPrompt =
    "Please enter the player's username (with #1234567): ";

/** Creates DIR_NAME when nothing of that name exists (a file of that name is left alone). */
void ensure_output_directory();

/**
 * What an error record says, in words, for its line on standard error: the
 * time-out's message with the advice to run again later, the HTTP error
 * status's reason phrase, or the API's own message. A "Not Found" for a data
 * set whose request names the player (`names_the_player`) adds a hint to
 * check the name and its #number.
 */
std::string describe_error_record(const boost::json::value& record, bool names_the_player);

/**
 * Thrown by get_and_save_data once everything else is saved, when data sets
 * came back as error records; each of them has had its line on standard error.
 */
class FetchErrors : public std::runtime_error {
 public:
  explicit FetchErrors(int count)
      : std::runtime_error(count == 1 ? "1 data set came back as an error (see above)"
                                      : std::to_string(count) +
                                            " data sets came back as errors (see above)"),
        count_(count) {}
  int count() const { return count_; }

 private:
  int count_;
};

/**
 * What every fetch does first: creates DIR_NAME when nothing of that name
 * exists, turns core dumps off (the cookie stays in memory), takes the session
 * cookie (cookie.txt or the prompt), the player (`player_name` unless empty,
 * else the prompt) and logs in (a rejected cookie fails with the way out, see
 * log_in_with_cookie), shown as a step on `progress` when one is given. Returns
 * the player.
 */
std::string log_in(velmora::API& api, const std::optional<std::string>& player_name,
                   Progress* progress = nullptr);

/**
 * Downloads the data sets that the flags choose through `api` (the program's
 * one facade) into DIR_NAME, which is created when nothing of that name exists.
 * With no flag: the player statistics and the match history, both fetched
 * before either is saved. With all_stats: every data set (the account ones
 * only when USER_INFO_FILE exists; without it one line on standard error says
 * so), all fetched before any is saved. Otherwise each flagged data set in a
 * fixed order, saved right after its fetch.
 *
 * An answer that is an error record (an object whose "status" is not
 * "success": the API's error, an HTTP error status, a time-out) is saved only
 * when its file does not hold a success record, which is kept otherwise; either
 * way one line on standard error names the file, says what the error was
 * (with a hint where one fits) and whether the record was saved or the earlier
 * file kept, and once all else is saved FetchErrors is thrown.
 *
 * Throws at once on any other failure (a rejected cookie with the way out, see
 * log_in_with_cookie). On standard output it prints nothing but the two prompts; when
 * standard error is a terminal it shows progress there (the data set being
 * fetched with the seconds it takes, one line per saved file with its size).
 */
void get_and_save_data(velmora::API& api, const std::optional<std::string>& player_name,
                       bool all_stats = false, bool season_loot = false, bool identities = false,
                       bool maps = false, bool info = false, bool friendFeed = false,
                       bool eventFeed = false, bool cod_points = false,
                       bool connected_accounts = false, bool settings = false);

}  // namespace velmora::tool
