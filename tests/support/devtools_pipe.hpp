// File: Chromium's DevTools protocol over the pipe of --remote-debugging-pipe.
//
// The browser reads commands on its descriptor 3 and writes answers and events
// on its descriptor 4, each message a JSON text ended by a NUL. The report's
// browser tests drive a page this way where the command line cannot: a window
// narrower than the 500 pixels a headless window is held to (a phone's 390),
// set by device emulation.
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::testing {

class DevToolsPipe {
 public:
  /**
   * Talks through `to_browser` (written) and `from_browser` (read), both
   * owned from here on; every wait ends, with an error, at `deadline`.
   */
  DevToolsPipe(int to_browser, int from_browser, std::chrono::steady_clock::time_point deadline);
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  /**
   * Sends `method` with `params` (to the page of `session` when not empty) and
   * returns the answer's "result"; an answer with an "error" throws it.
   * Events that arrive meanwhile are kept for wait_for.
   */
  boost::json::object call(std::string_view method, boost::json::object params = {},
                           std::string_view session = "");

  /**
   * Waits for an event `method` of `session` (kept or still to come) whose
   * params `wanted` takes, and returns those params.
   */
  boost::json::object wait_for(
      std::string_view method, std::string_view session,
      const std::function<bool(const boost::json::object&)>& wanted =
          [](const boost::json::object&) { return true; });

 private:
  boost::json::object next_message();

  int to_browser_;
  int from_browser_;
  std::chrono::steady_clock::time_point deadline_;
  std::int64_t last_id_ = 0;
  std::string received_;
  std::deque<boost::json::object> events_;
};

}  // namespace velmora::testing
