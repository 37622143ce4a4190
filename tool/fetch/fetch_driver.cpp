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
#include "tool/fetch/option_hints.hpp"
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

// How the fetch of one data set ended: its answer, its failure, or the
// title's refusal, and what making it printed on standard output, held back
// until the data set's turn.
struct Fetched {
  std::optional<json::value> answer;
  std::exception_ptr failure;
  bool refused = false;
  std::string printed;
};

// The account summary of userInfo.json, made at once with what it has to say
// held back. It fails, and says so, the same way for the summary and for
// every request that reads the file: made once before the requests go out,
// it says which of them can be asked at all.
Fetched summarize_user_info() {
  Fetched summary;
  std::ostringstream printed;
  try {
    summary.answer = velmora::USER::info(printed);
  } catch (...) {
    summary.failure = std::current_exception();
  }
  summary.printed = printed.str();
  return summary;
}

// The answer of a data set at its turn: what making it printed goes to
// standard output first, then its failure is thrown or its answer returned.
// Nothing when the title refused the data set: `refused` is told so.
const json::value* take(const Fetched& fetched, const std::function<void()>& refused) {
  std::cout << fetched.printed;
  if (fetched.failure) std::rethrow_exception(fetched.failure);
  if (fetched.refused) {
    refused();
    return nullptr;
  }
  // The data sets after a failure are never taken: the failure was thrown.
  if (!fetched.answer) throw std::logic_error("a data set was taken after a failed one");
  return &*fetched.answer;
}

// The rows that `chosen` picks, in the fetch order.
std::vector<const DataSetRow*> rows_where(const std::function<bool(const DataSetRow&)>& chosen) {
  std::vector<const DataSetRow*> rows;
  for (const DataSetRow& row : kDataSets) {
    if (chosen(row)) rows.push_back(&row);
  }
  return rows;
}

// `rows` in the order of saving.
std::vector<const DataSetRow*> in_save_order(std::vector<const DataSetRow*> rows) {
  std::sort(rows.begin(), rows.end(), [](auto a, auto b) { return a->save_place < b->save_place; });
  return rows;
}

// One run of the driver: the chosen data sets, fetched together and saved in
// their order with progress shown, and the data sets that came back as errors
// counted.
class FetchRun {
 public:
  FetchRun(velmora::API& api, FetchTarget target, std::size_t parallel_requests, Progress& progress,
           RateLimitHookup rate_limits, const FetchedHistoryHandler& on_history)
      : api_(api),
        title_(title_object(api, target.choice.title)),
        target_(std::move(target)),
        directory_(fetch_directory(target_.choice)),
        parallel_requests_(parallel_requests),
        progress_(progress),
        rate_limits_(std::move(rate_limits)),
        on_history_(on_history) {}

  // Fetches every set in `fetch_order` before saving any, so a failed fetch
  // leaves no file.
  void fetch_all_then_save(const std::vector<const DataSetRow*>& fetch_order) {
    const std::vector<Fetched> fetched = fetch(fetch_order);
    std::map<DataSet, const json::value*> answers;
    for (std::size_t i = 0; i < fetch_order.size(); ++i) {
      if (const json::value* answer = take_at_turn(*fetch_order[i], fetched[i])) {
        answers[fetch_order[i]->data_set] = answer;
      }
    }
    for (const DataSetRow* data_set : in_save_order(fetch_order)) {
      if (answers.contains(data_set->data_set)) save(*data_set, *answers.at(data_set->data_set));
    }
    if (answers.contains(DataSet::kMatchHistory)) {
      const json::value& history = *answers.at(DataSet::kMatchHistory);
      const json::array* matches = history_matches(history);
      player_outcome_.history_empty =
          success_data(history) != nullptr && matches != nullptr && matches->empty();
    }
    // After the saves: whatever the handler does, the files are what was promised.
    if (on_history_ && answers.contains(DataSet::kStats) &&
        answers.contains(DataSet::kMatchHistory)) {
      progress_.clear();
      on_history_(FetchedHistory{target_.player, *answers.at(DataSet::kStats),
                                 *answers.at(DataSet::kMatchHistory), progress_, rate_limits_});
    }
  }

  // Saves each set in `order` at its turn, as if fetched right before: a
  // failed fetch or save stops the run there, and the files before it stay.
  void fetch_and_save_each(const std::vector<const DataSetRow*>& order) {
    // One at a time means what it meant before requests went out together:
    // a set is asked for once the one before it is saved.
    if (parallel_requests_ == 1) {
      for (const DataSetRow* data_set : order) {
        const Fetched fetched = std::move(fetch({data_set}).front());
        if (const json::value* answer = take_at_turn(*data_set, fetched)) save(*data_set, *answer);
      }
      return;
    }
    const std::vector<Fetched> fetched = fetch(order);
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (const json::value* answer = take_at_turn(*order[i], fetched[i])) save(*order[i], *answer);
    }
  }

  int error_count() const { return error_count_; }
  const PlayerOutcome& player_outcome() const { return player_outcome_; }

 private:
  // take() of a data set, with one note line for a data set the title does not offer.
  const json::value* take_at_turn(const DataSetRow& data_set, const Fetched& fetched) {
    return take(fetched, [&] {
      progress_.clear();
      std::cerr << title_display_name(target_.choice.title) << " offers no " << data_set.label
                << "; " << (directory_ / data_set.file).string() << " is skipped\n";
    });
  }

  // Fetches the sets of `order` together (run_request_batch): one after
  // another, a set that fails ends the fetch, so none after it is asked.
  std::vector<Fetched> fetch(const std::vector<const DataSetRow*>& order) {
    std::vector<Fetched> fetched(order.size());
    std::optional<Fetched> user_info;
    if (std::any_of(order.begin(), order.end(), [](auto set) { return set->reads_user_info; })) {
      user_info = summarize_user_info();
    }
    std::vector<PendingRequest> requests;
    std::vector<std::size_t> request_sets;  // the index in `order` of each request
    for (std::size_t i = 0; i < order.size(); ++i) {
      const DataSetRow* data_set = order[i];
      if (data_set->reads_user_info && user_info->failure) {
        fetched[i] = *user_info;
        break;
      }
      if (data_set->call == nullptr) {
        fetched[i].answer = user_info->answer;
        continue;
      }
      request_sets.push_back(i);
      requests.push_back({std::string(data_set->label),
                          [this, data_set] { return data_set->call(api_, title_, target_); }});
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
      set.refused = outcomes[k].refused;
    }
    return fetched;
  }

  // Saves the answer, except an error record over a file that holds a success
  // record; an error record gets its line on standard error either way.
  void save(const DataSetRow& data_set, const json::value& answer) {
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
    if (data_set.names_the_player && says_player_not_found(answer))
      player_outcome_.not_found = true;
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
  velmora::GameDataCommons& title_;
  const FetchTarget target_;
  const std::filesystem::path directory_;
  const std::size_t parallel_requests_;
  Progress& progress_;
  const RateLimitHookup rate_limits_;
  const FetchedHistoryHandler& on_history_;
  int error_count_ = 0;
  PlayerOutcome player_outcome_;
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
                               const FetchSelection& selection, std::size_t parallel_requests,
                               const FetchedHistoryHandler& on_history, bool logged_in) {
  Progress progress;
  RateLimitLines rate_limit_lines(api, progress);
  const std::string player = log_in(api, player_name, &progress, logged_in);
  const std::filesystem::path directory = fetch_directory(selection.title_choice);
  if (directory != DIR_NAME) make_directories(directory);

  FetchRun run(api, FetchTarget{player, selection.title_choice}, parallel_requests, progress,
               rate_limit_lines.hookup(), on_history);
  if (selection.all_stats) {
    const bool user_info_exists = std::filesystem::exists(USER_INFO_FILE);
    if (!user_info_exists) {
      progress.clear();
      report_missing_user_info();
    }
    run.fetch_all_then_save(rows_where(
        [&](const DataSetRow& row) { return user_info_exists || !row.needs_user_info_file; }));
  } else if (selection.flags.none()) {
    run.fetch_all_then_save(
        rows_where([](const DataSetRow& row) { return row.long_name.empty(); }));
  } else {
    run.fetch_and_save_each(
        rows_where([&](const DataSetRow& row) { return selection.has(row.data_set); }));
  }
  progress.clear();
  report_mapping_failures(std::cerr);
  if (const auto hint = missing_option_hint(player, selection.title_choice, run.player_outcome())) {
    std::cerr << *hint << '\n';
  }
  return FetchOutcome{run.error_count()};
}

}  // namespace velmora::tool
