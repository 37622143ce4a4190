// File: opening a page in headless Chromium for the report's tests and benchmark.
//
// Each run gets a fresh profile directory, no background traffic of the
// browser's own (updates, sync, QUIC, first-run pages), and a network log, so
// a test can check that the page asked no host for anything. The page is
// driven over the DevTools pipe (devtools_pipe.hpp), which gives it the exact
// size asked for: a headless window is never narrower than 500 pixels. Runs as root
// (containers, CI) need Chromium's sandbox off. A test may add a script of
// its own to a page to measure it from inside (with_test_script).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

/** The chromium program (CHROMIUM, else chromium or chromium-browser on PATH), or nothing. */
std::optional<std::filesystem::path> find_chromium();

/** What one run of the browser left behind. */
struct BrowserRun {
  int exit_code = -1;
  /** The document after its scripts ran and the page loaded; empty for screenshots. */
  std::string dom;
  /** The browser's log on standard error (with the page's console messages). */
  std::string log;
  /** The network log (JSON) of the run. */
  std::string net_log;
};

/**
 * Opens `page` (a local file; `fragment` such as "#last-30-days" is added to
 * its address) at `width` x `height` CSS pixels with the browser at
 * `chromium` and reads its DOM once it has loaded, or, when `screenshot`
 * is given, writes a PNG of the window there instead. `environment` is added
 * to the browser's (TZ sets its time zone). `scratch` is a directory for the
 * profile and the logs. The browser is stopped after 90 seconds.
 */
BrowserRun open_in_browser(const std::filesystem::path& chromium, const std::filesystem::path& page,
                           const std::filesystem::path& scratch, int width, int height,
                           const std::optional<std::filesystem::path>& screenshot = std::nullopt,
                           const std::string& fragment = "",
                           const std::map<std::string, std::string>& environment = {});

/**
 * The URLs of the http, https, ws and wss requests a page made, from a
 * Chromium network log (the browser's own requests are left out).
 */
std::vector<std::string> network_requests(const std::string& net_log);

/**
 * `page` (a report page) with `script` run after its own scripts: the script
 * goes in before </body>, and its hash joins the page's Content-Security-Policy,
 * which allows no other script. For tests that measure the page from inside.
 */
std::string with_test_script(std::string page, const std::string& script);

/** The value of attribute `name` of the first element `<tag ...>` in `html`, if it has one. */
std::optional<std::string> attribute_of(const std::string& html, const std::string& tag,
                                        const std::string& name);

}  // namespace velmora::testing
