#include "tool/fetch/fetch_driver.hpp"

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tool/cli/progress.hpp"
#include "tool/fetch/error_description.hpp"
#include "tool/fetch/fetch_progress.hpp"
#include "tool/fetch/login.hpp"
#include "tool/fetch/mapping_failures.hpp"
#include "tool/fetch/parallel_requests.hpp"
#include "tool/fetch/rate_limit_lines.hpp"
#include "tool/fetch/request_batch.hpp"
#include "tool/fetch/title_target.hpp"
#include "tool/store/files.hpp"
#include "tool/store/paths.hpp"
#include "tool/store/saved_record.hpp"
#include "velmora/error.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;
using boost::asio::awaitable;

// What the requests of a fetch ask about: everything a data set's request
// takes besides the facade. The statistics, match history, season loot and
// map list are the chosen title's, of the chosen network.
struct FetchTarget {
  std::string player;
  TitleChoice choice;
};

velmora::GameDataCommons& title_of(velmora::API& api, const FetchTarget& target) {
  return title_object(api, target.choice.title);
}

// The pending request of a data set. The library's operations take their
// arguments by value, so nothing of `target` is needed once it returns.
using PendingFetch = awaitable<json::value> (*)(velmora::API& api, const FetchTarget& target);

// One data set: its file, its request (none for the account summary, made
// from userInfo.json without one), what progress calls it, whether the
// player's name is part of its request (a "Not Found" then hints at the name),
// and whether it reads userInfo.json (the summary and the requests that name
// the player's own first identity).
struct DataSet {
  const char* file;
  PendingFetch fetch;
  const char* label = "";
  bool names_the_player = false;
  bool reads_user_info = false;
};

const DataSet kStats{
    kStatsFile,
    [](velmora::API& api, const FetchTarget& target) {
      return title_of(api, target).fullDataAsync(target.choice.network, target.player);
    },
    "statistics", true};
const DataSet kMatches{
    kMatchInfoFile,
    [](velmora::API& api, const FetchTarget& target) {
      return title_of(api, target).combatHistoryAsync(target.choice.network, target.player);
    },
    "match history", true};
const DataSet kSeasonLoot{
    "season_loot.json",
    [](velmora::API& api, const FetchTarget& target) {
      return title_of(api, target).seasonLootAsync(target.choice.network, target.player);
    },
    "season loot", true};
const DataSet kIdentities{
    "identities.json",
    [](velmora::API& api, const FetchTarget&) { return api.Me.loggedInIdentitiesAsync(); },
    "identities"};
const DataSet kMaps{"map_list.json",
                    [](velmora::API& api, const FetchTarget& target) {
                      return title_of(api, target).mapListAsync(target.choice.network);
                    },
                    "map list"};
const DataSet kInfo{"info.json", nullptr, "account summary", false, true};
const DataSet kFriendFeed{
    kFriendFeedFile, [](velmora::API& api, const FetchTarget&) { return api.Me.friendFeedAsync(); },
    "friend feed", false, true};
const DataSet kEventFeed{
    kEventFeedFile, [](velmora::API& api, const FetchTarget&) { return api.Me.eventFeedAsync(); },
    "event feed"};
const DataSet kCodPoints{
    "cp.json", [](velmora::API& api, const FetchTarget&) { return api.Me.codPointsAsync(); },
    "COD Point balance", false, true};
const DataSet kConnectedAccounts{
    "connectedAccounts.json",
    [](velmora::API& api, const FetchTarget&) { return api.Me.connectedAccountsAsync(); },
    "connected accounts", false, true};
const DataSet kSettings{
    "settings.json", [](velmora::API& api, const FetchTarget&) { return api.Me.settingsAsync(); },
    "account settings", false, true};

// How the fetch of one data set ended: its answer or its failure, and what
// making it printed on standard output, held back until the data set's turn.
struct Fetched {
  std::optional<json::value> answer;
  std::exception_ptr failure;
  std::string printed;
};

// A data set's request, with the title's refusal of it (the library throws
// InvalidEndpoint when it is awaited, before sending anything) noted in
// `refused` instead of failing: a request batch stops at a failure, and a data
// set the title does not offer is no failure.
awaitable<json::value> unless_refused(awaitable<json::value> request, char& refused) {
  try {
    co_return co_await std::move(request);
  } catch (const velmora::InvalidEndpoint&) {
    refused = 1;
  }
  co_return json::value();
}

// The account summary of userInfo.json, made at once with what it prints held
// back. It fails, and prints, the same way for the summary and for every
// request that reads the file: made once before the requests go out, it
// says which of them can be asked at all.
Fetched summarize_user_info() {
  Fetched summary;
  std::ostringstream printed;
  std::streambuf* const standard_output = std::cout.rdbuf(printed.rdbuf());
  try {
    summary.answer = velmora::USER::info();
  } catch (...) {
    summary.failure = std::current_exception();
  }
  std::cout.rdbuf(standard_output);
  summary.printed = printed.str();
  return summary;
}

// The answer of a data set at its turn: what making it printed goes to
// standard output first, then its failure is thrown or its answer returned.
// Nothing when the title does not offer the data set (the library refuses
// it before sending anything): `skipped` is told so.
const json::value* take(const Fetched& fetched, const std::function<void()>& skipped) {
  std::cout << fetched.printed;
  if (fetched.failure) {
    try {
      std::rethrow_exception(fetched.failure);
    } catch (const velmora::InvalidEndpoint&) {
      skipped();
      return nullptr;
    }
  }
  // The data sets after a failure are never taken: the failure was thrown.
  if (!fetched.answer) throw std::logic_error("a data set was taken after a failed one");
  return &*fetched.answer;
}

// One run of the driver: the chosen data sets, fetched together and saved in
// their order with progress shown, and the data sets that came back as errors
// counted.
class FetchRun {
 public:
  FetchRun(velmora::API& api, FetchTarget target, std::size_t parallel_requests, Progress& progress,
           RateLimitHookup rate_limits, const FetchedHistoryHandler& on_history)
      : api_(api),
        target_(std::move(target)),
        directory_(fetch_directory(target_.choice)),
        parallel_requests_(parallel_requests),
        progress_(progress),
        rate_limits_(std::move(rate_limits)),
        on_history_(on_history) {}

  // Fetches every set in `fetch_order` before saving any, so a failed fetch
  // leaves no file.
  void fetch_all_then_save(const std::vector<const DataSet*>& fetch_order,
                           const std::vector<const DataSet*>& save_order) {
    const std::vector<Fetched> fetched = fetch(fetch_order);
    std::map<const DataSet*, const json::value*> answers;
    for (std::size_t i = 0; i < fetch_order.size(); ++i) {
      if (const json::value* answer = take_at_turn(*fetch_order[i], fetched[i])) {
        answers[fetch_order[i]] = answer;
      }
    }
    for (const DataSet* data_set : save_order) {
      if (answers.contains(data_set)) save(*data_set, *answers.at(data_set));
    }
    // After the saves: whatever the handler does, the files are what was promised.
    if (on_history_ && answers.contains(&kStats) && answers.contains(&kMatches)) {
      progress_.clear();
      on_history_(
          FetchedHistory{target_.player, *answers.at(&kStats), *answers.at(&kMatches), progress_});
    }
  }

  // Saves each set in `order` at its turn, as if fetched right before: a
  // failed fetch or save stops the run there, and the files before it stay.
  void fetch_and_save_each(const std::vector<const DataSet*>& order) {
    const std::vector<Fetched> fetched = fetch(order);
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (const json::value* answer = take_at_turn(*order[i], fetched[i])) save(*order[i], *answer);
    }
  }

  int error_count() const { return error_count_; }

 private:
  // take() of a data set, with one note line for a data set the title does not offer.
  const json::value* take_at_turn(const DataSet& data_set, const Fetched& fetched) {
    return take(fetched, [&] {
      progress_.clear();
      std::cerr << title_display_name(target_.choice.title) << " offers no " << data_set.label
                << "; " << (directory_ / data_set.file).string() << " is skipped\n";
    });
  }

  // Fetches the sets of `order` together (run_request_batch): one after
  // another, a set that fails ends the fetch, so none after it is asked.
  std::vector<Fetched> fetch(const std::vector<const DataSet*>& order) {
    std::vector<Fetched> fetched(order.size());
    std::optional<Fetched> user_info;
    if (std::any_of(order.begin(), order.end(), [](auto set) { return set->reads_user_info; })) {
      user_info = summarize_user_info();
    }
    std::vector<PendingRequest> requests;
    std::vector<std::size_t> request_sets;  // the index in `order` of each request
    // Whether the title refused the data set; one element each, never moved.
    const auto refused = std::make_shared<std::vector<char>>(order.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const DataSet* data_set = order[i];
      if (data_set->reads_user_info && user_info->failure) {
        fetched[i] = *user_info;
        break;
      }
      if (data_set->fetch == nullptr) {
        fetched[i].answer = user_info->answer;
        continue;
      }
      request_sets.push_back(i);
      requests.push_back({data_set->label, [this, data_set, refused, i] {
                            return unless_refused(data_set->fetch(api_, target_), (*refused)[i]);
                          }});
    }
    // The batch's status line counts its own seconds, from its first request.
    progress_.clear();
    const std::vector<RequestOutcome> outcomes = run_request_batch(
        std::move(requests), parallel_requests_,
        [this](const BatchState& state) {
          const std::string status = batch_status_text(state);
          if (status.empty()) {
            progress_.clear();
          } else {
            progress_.retitle(status);
          }
        },
        rate_limits_);
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
      Fetched& set = fetched[request_sets[k]];
      set.answer = outcomes[k].answer;
      set.failure = outcomes[k].failure;
      if ((*refused)[request_sets[k]] != 0) {
        set.answer.reset();
        set.failure = std::make_exception_ptr(velmora::InvalidEndpoint());
      }
    }
    return fetched;
  }

  // Saves the answer, except an error record over a file that holds a success
  // record; an error record gets its line on standard error either way.
  void save(const DataSet& data_set, const json::value& answer) {
    const std::filesystem::path path = directory_ / data_set.file;
    if (!is_error_record(answer)) {
      progress_.step("Saving " + path.string());
      save_to_file(answer, data_set.file, directory_.native());
      progress_.clear();
      std::error_code unknown_size;
      const std::uintmax_t size = std::filesystem::file_size(path, unknown_size);
      progress_.line("Saved " + path.string() +
                     (unknown_size ? "" : " (" + std::to_string(size) + " bytes)"));
      return;
    }
    ++error_count_;
    std::string outcome;
    if (file_holds_success_record(path)) {
      outcome = "the earlier " + path.string() + " with data was kept";
    } else {
      save_to_file(answer, data_set.file, directory_.native());
      outcome = "saved as an error record";
    }
    progress_.clear();
    std::cerr << path.string() << ": " << describe_error_record(answer, data_set.names_the_player)
              << "; " << outcome << '\n';
  }

  velmora::API& api_;
  const FetchTarget target_;
  const std::filesystem::path directory_;
  const std::size_t parallel_requests_;
  Progress& progress_;
  const RateLimitHookup rate_limits_;
  const FetchedHistoryHandler& on_history_;
  int error_count_ = 0;
};

// The account data sets need userInfo.json; -a without it says so and goes on.
void report_missing_user_info() {
  std::cerr << "no " << std::filesystem::absolute(USER_INFO_FILE).string()
            << ": the account data sets are skipped (README, section \"Writing userInfo.json\", "
               "shows how to write it)\n";
}

}  // namespace

std::string error_answers_text(int count) {
  return count == 1 ? "1 data set came back as an error (see above)"
                    : std::to_string(count) + " data sets came back as errors (see above)";
}

FetchOutcome get_and_save_data(velmora::API& api, const std::optional<std::string>& player_name,
                               const FetchSelection& selection,
                               const FetchedHistoryHandler& on_history) {
  // A mistyped limit fails the run before anything is asked for.
  const std::size_t parallel_requests = parallel_requests_from_environment();
  Progress progress;
  RateLimitLines rate_limit_lines(api, progress);
  const std::string player = log_in(api, player_name, &progress);
  const std::filesystem::path directory = fetch_directory(selection.title_choice);
  if (directory != DIR_NAME) make_directories(directory);

  const std::vector<std::pair<bool, const DataSet*>> flagged = {
      {selection.season_loot, &kSeasonLoot},
      {selection.identities, &kIdentities},
      {selection.maps, &kMaps},
      {selection.info, &kInfo},
      {selection.friendFeed, &kFriendFeed},
      {selection.eventFeed, &kEventFeed},
      {selection.cod_points, &kCodPoints},
      {selection.connected_accounts, &kConnectedAccounts},
      {selection.settings, &kSettings},
  };
  bool any_flag = selection.all_stats;
  for (const auto& [set, data_set] : flagged) any_flag = any_flag || set;

  FetchRun run(api, FetchTarget{player, selection.title_choice}, parallel_requests, progress,
               rate_limit_lines.hookup(), on_history);
  if (!any_flag) {
    run.fetch_all_then_save({&kStats, &kMatches}, {&kStats, &kMatches});
  } else if (selection.all_stats && std::filesystem::exists(USER_INFO_FILE)) {
    run.fetch_all_then_save(
        {&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps, &kInfo, &kFriendFeed, &kEventFeed,
         &kCodPoints, &kConnectedAccounts, &kSettings},
        {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities, &kInfo, &kFriendFeed, &kEventFeed,
         &kCodPoints, &kConnectedAccounts, &kSettings});
  } else if (selection.all_stats) {
    progress.clear();
    report_missing_user_info();
    run.fetch_all_then_save({&kStats, &kMatches, &kSeasonLoot, &kIdentities, &kMaps},
                            {&kStats, &kMatches, &kSeasonLoot, &kMaps, &kIdentities});
  } else {
    std::vector<const DataSet*> chosen;
    for (const auto& [set, data_set] : flagged) {
      if (set) chosen.push_back(data_set);
    }
    run.fetch_and_save_each(chosen);
  }
  progress.clear();
  report_mapping_failures(std::cerr);
  return FetchOutcome{run.error_count()};
}

}  // namespace velmora::tool
