#include "tests/support/headless_browser.hpp"

#include <unistd.h>

#include <boost/json/value.hpp>
#include <cstdlib>
#include <regex>

#include "tests/support/process.hpp"
#include "velmora/json.hpp"

namespace velmora::testing {

std::optional<std::filesystem::path> find_chromium() {
  if (const char* configured = std::getenv("CHROMIUM");
      configured != nullptr && *configured != '\0') {
    return std::filesystem::path(configured);
  }
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "/usr/bin" : path;
  std::size_t from = 0;
  while (from <= directories.size()) {
    const std::size_t colon = std::min(directories.find(':', from), directories.size());
    const std::filesystem::path directory = directories.substr(from, colon - from);
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path candidate = directory / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    from = colon + 1;
  }
  return std::nullopt;
}

BrowserRun open_in_browser(const std::filesystem::path& chromium, const std::filesystem::path& page,
                           const std::filesystem::path& scratch, int width, int height,
                           const std::optional<std::filesystem::path>& screenshot,
                           const std::string& fragment,
                           const std::map<std::string, std::string>& environment) {
  static int runs = 0;
  const std::filesystem::path profile = scratch / ("profile-" + std::to_string(++runs));
  const std::filesystem::path net_log = scratch / ("net-log-" + std::to_string(runs) + ".json");
  std::vector<std::string> arguments = {
      "90",
      chromium.string(),
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--disable-features=OptimizationHints,MediaRouter,Translate",
      "--hide-scrollbars",
      "--user-data-dir=" + profile.string(),
      "--enable-logging=stderr",
      "--log-level=0",  // the page's console messages too
      // The browser's own background requests (updates, time, accounts) must
      // not reach the internet either: no host name resolves.
      "--host-resolver-rules=MAP * ~NOTFOUND",
      "--log-net-log=" + net_log.string(),
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
  };
  if (::geteuid() == 0) arguments.push_back("--no-sandbox");  // Chromium refuses root otherwise.
  if (screenshot) {
    arguments.push_back("--screenshot=" + screenshot->string());
  } else {
    arguments.push_back("--dump-dom");
  }
  arguments.push_back("file://" + std::filesystem::absolute(page).string() + fragment);
  // coreutils' timeout stops a browser that hangs instead of the test.
  const RunResult result = run_program("/usr/bin/timeout", arguments, scratch, "", environment);
  BrowserRun run{result.exit_code, screenshot ? std::string() : result.out, result.err, {}};
  if (std::filesystem::exists(net_log)) run.net_log = read_file(net_log);
  std::error_code ignored;
  std::filesystem::remove_all(profile, ignored);
  return run;
}

std::vector<std::string> network_requests(const std::string& net_log) {
  // A log cut short by a crash lacks its closing brackets.
  boost::json::value log;
  try {
    log = velmora::parse_json(net_log);
  } catch (const std::exception&) {
    log = velmora::parse_json(net_log.substr(0, net_log.find_last_of('}') + 1) + "]}");
  }
  const boost::json::object& root = log.as_object();
  const std::int64_t start_job = root.at("constants")
                                     .at("logEventTypes")
                                     .at("URL_REQUEST_START_JOB")
                                     .to_number<std::int64_t>();
  std::vector<std::string> urls;
  for (const boost::json::value& event : root.at("events").as_array()) {
    const boost::json::object& fields = event.as_object();
    if (fields.at("type").to_number<std::int64_t>() != start_job) continue;
    const boost::json::value* params = fields.if_contains("params");
    if (params == nullptr || !params->is_object()) continue;
    const boost::json::value* url = params->as_object().if_contains("url");
    const boost::json::value* initiator = params->as_object().if_contains("initiator");
    // The browser's own requests have no origin; a page's carry its origin
    // ("null" for a file opened from disk).
    if (url == nullptr || !url->is_string()) continue;
    if (initiator != nullptr && initiator->is_string() &&
        initiator->get_string() == "not an origin") {
      continue;
    }
    const std::string text(url->get_string());
    for (const char* scheme : {"http://", "https://", "ws://", "wss://"}) {
      if (text.starts_with(scheme)) urls.push_back(text);
    }
  }
  return urls;
}

std::optional<std::string> attribute_of(const std::string& html, const std::string& tag,
                                        const std::string& name) {
  const std::size_t start = html.find("<" + tag);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t end = html.find('>', start);
  const std::string element = html.substr(start, end - start);
  const std::regex attribute("\\s" + name + "=\"([^\"]*)\"");
  std::smatch match;
  if (!std::regex_search(element, match, attribute)) return std::nullopt;
  return match[1].str();
}

}  // namespace velmora::testing
