// File: the fetch driver, the tool's default command.
//
// Takes the session cookie from cookie.txt (or asks for it and stores it), asks
// for the player when none was given, logs in and downloads the chosen data
// sets into the stats directory, each as one file in the tool's JSON format.
// An error answer never replaces a file that holds data, and never goes
// unreported: the driver returns how many came back so after saving
// everything else, and the caller fails the run. The requests of a fetch are
// in flight together over the facade's kept connections; what the run shows
// and saves stays as if they had gone one after another.
#pragma once

#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <string>

#include "tool/cli/data_sets.hpp"
#include "tool/cli/progress.hpp"
#include "tool/cli/settings.hpp"
#include "tool/fetch/rate_limit_lines.hpp"
#include "velmora/api.hpp"

namespace velmora::tool {

/** The statistics and match history answers of a fetch, before they are saved. */
struct FetchedHistory {
  /** The player as given or typed. */
  const std::string& player;
  const boost::json::value& stats_answer;
  const boost::json::value& history_answer;
  /** The fetch's progress on the terminal, for what the caller does next. */
  Progress& progress;
  /**
   * Where what the caller does next hears of the rate-limit waits the
   * library makes (RateLimitLines::hookup), valid during the call.
   */
  const RateLimitHookup& rate_limits;
};

/**
 * What the caller does with a fetched match history (the archive merges it).
 * Called once the files are saved; it must not throw.
 */
using FetchedHistoryHandler = std::function<void(const FetchedHistory&)>;

/** How a fetch ended once everything was saved. */
struct FetchOutcome {
  /** Data sets that came back as error records; each had its line on standard error. */
  int error_answers = 0;
};

/**
 * The line for error answers that fails the run: "1 data set came back as an
 * error (see above)", "N data sets came back as errors (see above)".
 */
std::string error_answers_text(int count);

/**
 * Downloads the data sets that `selection` chooses through `api` (the
 * program's one facade) into fetch_directory(selection.title_choice) (DIR_NAME
 * for the default title and network; a folder in it, made when missing, for
 * the others), after log_in. The statistics, match history, season loot and
 * map list are those of the chosen title and network. With no flag: the player
 * statistics and the match history, both fetched before either is saved. With
 * all_stats: every data set (those that need USER_INFO_FILE only when it
 * exists; without it one line on standard error says so), all fetched in the
 * order of kDataSets before any is saved in the order of their save_place.
 * Otherwise each flagged data set in the order of kDataSets, saved right
 * after its fetch. `on_history`, when given, is handed the statistics and
 * match history answers of the first two kinds of fetch after the saves.
 *
 * An answer that is an error record (an object whose "status" is not
 * "success": the API's error, an HTTP error status, a time-out) is saved only
 * when its file does not hold a success record, which is kept otherwise; either
 * way one line on standard error names the file, says what the error was
 * (with a hint where one fits) and whether the record was saved or the earlier
 * file kept. Such answers are counted in the outcome.
 *
 * A data set that the chosen title does not offer (the library refuses it with
 * InvalidEndpoint, as the Warzone titles refuse season loot and the map list)
 * is skipped with one note line on standard error and is no error.
 *
 * After the login the requests of the fetch go out together, at most
 * `parallel_requests` at a time (1 sends them one after another, and a flagged set
 * only once the one before it is saved; fewer for a while after the server
 * asked one of them to wait, see run_request_batch), but the answers are saved,
 * reported and counted in the order above, so files, output and outcome are
 * those of a fetch one request at a time: a fetch that fails stops the run at
 * its turn, and a set after it is neither saved nor, when still to come, asked for.
 *
 * When the answers suggest a forgotten --network or --title (missing_option_hint:
 * a name without #number not found on the Activision network, an empty
 * multiplayer history), one hint line on standard error says so after the saves.
 *
 * Throws on any other failure (a rejected cookie with the way out, a failed
 * fetch or save) at its turn. On standard output it prints nothing but the two
 * prompts; when standard error is a terminal it shows progress there (the data
 * sets in flight with the seconds the fetch takes, a line for each wait the
 * server asks for, one line per saved file with its size). A mapping document
 * that came back as an error gets a line on standard error (report_mapping_failures).
 * `logged_in` as for log_in.
 */
FetchOutcome get_and_save_data(velmora::API& api, const std::optional<std::string>& player_name,
                               const FetchSelection& selection,
                               std::size_t parallel_requests = kDefaultParallelRequests,
                               const FetchedHistoryHandler& on_history = {},
                               bool logged_in = false);

}  // namespace velmora::tool
