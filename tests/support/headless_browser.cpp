/*
 * Runs Chromium as a child process for one page, drives it over a pair of pipes and gathers the
 * document or screenshot, the exit code and the logs. open_in_browser builds the command line,
 * start_browser forks and wires the descriptors, show_page sends the DevTools commands in their
 * required order, and exit_code_of reaps the child before its logs are read. A failure while the
 * page is being driven ends up in BrowserRun, whereas a failure to create the process throws. The
 * functions on network logs and HTML work on text alone and need no running browser.
 */
#include "tests/support/headless_browser.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json/value.hpp>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "tests/support/devtools_pipe.hpp"
#include "tests/support/process.hpp"
#include "velmora/json.hpp"

namespace velmora::testing {

// A non-empty CHROMIUM wins and is returned as given; the test for an executable file applies to
// the PATH search. An empty CHROMIUM counts as unset.
std::optional<std::filesystem::path> find_chromium() {
  if (const char* configured = std::getenv("CHROMIUM");
      configured != nullptr && *configured != '\0') {
    return std::filesystem::path(configured);
  }
  const char* path = std::getenv("PATH");
  std::string directories = path == nullptr ? "/usr/bin" : path;
  std::size_t from = 0;
  // The last entry has no colon, so find() returns npos and min() clamps it to the end. With
  // "/a:/b" the first round takes "/a" and sets from to 3, the second takes "/b" and sets it to 6,
  // past the size of 5. An empty entry leaves the bare program name, which access() looks up in
  // the current directory.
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

namespace {

// The browser's descriptors of the DevTools pipe (--remote-debugging-pipe).
constexpr int kCommandsFd = 3;
constexpr int kAnswersFd = 4;

// Starts `arguments` (the program first) with the DevTools pipe and its
// standard output and error in `log`; returns its process id and sets the
// parent's ends of the pipe.
pid_t start_browser(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment,
                    const std::filesystem::path& scratch, const std::filesystem::path& log,
                    int* to_browser, int* from_browser) {
  int commands[2], answers[2];
  // Close-on-exec keeps the parent's ends out of the browser. After the fork the parent also
  // closes the two ends the child uses: while it held answers[1] itself, it would see no end of
  // file when the browser dies.
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log_fd < 0) throw std::system_error(errno, std::generic_category(), "open " + log.string());
  // The argument and environment arrays are built before the fork, because the child of a process
  // with several threads (FakeServer runs on one) must not allocate memory before execve.
  std::vector<std::string> argv_text = arguments;
  std::vector<char*> argv = exec_array(argv_text);
  std::vector<std::string> env_text = merged_environment(environment);
  std::vector<char*> envp = exec_array(env_text);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    // Above the descriptors they go to first, so that no dup2 lands on its own source.
    const int read_commands = ::fcntl(commands[0], F_DUPFD, 10);
    const int write_answers = ::fcntl(answers[1], F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDONLY);
    // dup2 leaves close-on-exec off the descriptor it creates, so standard input, output, error
    // and the two DevTools descriptors survive execve. A failed step ends the child with 126 and a
    // failed execve with 127, which exit_code_of passes on. _exit is used so that the child does
    // not run the parent's exit handlers or flush its copied buffers.
    if (read_commands < 0 || write_answers < 0 || null < 0 || ::dup2(null, 0) < 0 ||
        ::dup2(log_fd, 1) < 0 || ::dup2(log_fd, 2) < 0 || ::dup2(read_commands, kCommandsFd) < 0 ||
        ::dup2(write_answers, kAnswersFd) < 0 || ::chdir(scratch.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  ::close(log_fd);
  *to_browser = commands[1];
  *from_browser = answers[0];
  return pid;
}

// Blocks until the child ends, and waits again when a signal interrupts the call. A child killed
// by a signal gives 128 plus the signal number, as in a shell: SIGKILL (9) becomes 137. The result
// is -1 when waitpid itself fails.
int exit_code_of(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string base64_decoded(std::string_view text) {
  // Four characters carry three bytes, padding included, so the buffer is cut only after decoding:
  // "TQ==" first gives 3 bytes, then loses 2 and leaves "M".
  std::string bytes(text.size() / 4 * 3, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
  if (size < 0) throw std::runtime_error("the browser's screenshot is no base64");
  // EVP_DecodeBlock counts the padding as bytes.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  bytes.resize(static_cast<std::size_t>(size) - padding);
  return bytes;
}

// Shows `url` at `width` x `height` in a new page of the browser and hands back
// its document after the load, or writes a screenshot of the window.
std::string show_page(DevToolsPipe& browser, const std::string& url, int width, int height,
                      const std::optional<std::filesystem::path>& screenshot) {
  // The page starts blank so that the session, the lifecycle events and the size are all in place
  // before the real address loads; a local file could otherwise finish loading before anyone
  // listens.
  const boost::json::object target = browser.call("Target.createTarget", {{"url", "about:blank"}});
  // With "flatten" the page's messages travel over the same pipe, marked with the session id that
  // every later call here passes along.
  const boost::json::object attached = browser.call(
      "Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}});
  const std::string session(attached.at("sessionId").as_string());
  browser.call("Page.enable", {}, session);
  browser.call("Page.setLifecycleEventsEnabled", {{"enabled", true}}, session);
  // Set before the navigation, so that the page's first layout and its scripts already see this
  // size. A scale factor of 1 makes one screenshot pixel equal one CSS pixel.
  browser.call("Emulation.setDeviceMetricsOverride",
               {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
               session);
  const boost::json::object navigated = browser.call("Page.navigate", {{"url", url}}, session);
  // A navigation that fails is still an answered command; the reason stands in "errorText".
  if (const boost::json::value* failed = navigated.if_contains("errorText")) {
    throw std::runtime_error("cannot open " + url + ": " + std::string(failed->as_string()));
  }
  // The blank page has a load event too. Comparing the loader id makes the wait end only for the
  // document that this navigation started.
  const boost::json::value loader = navigated.at("loaderId");
  browser.wait_for("Page.lifecycleEvent", session, [&](const boost::json::object& event) {
    return event.at("name") == "load" && event.at("loaderId") == loader;
  });
  if (screenshot) {
    const boost::json::object shot =
        browser.call("Page.captureScreenshot", {{"format", "png"}}, session);
    write_file(*screenshot, base64_decoded(shot.at("data").as_string()));
    return {};
  }
  // This reads the live document, with the changes its scripts made. outerHTML of the root element
  // does not include the doctype.
  const boost::json::object evaluated = browser.call(
      "Runtime.evaluate",
      {{"expression", "document.documentElement.outerHTML"}, {"returnByValue", true}}, session);
  return std::string(evaluated.at("result").at("value").as_string());
}

}  // namespace

// Returns a BrowserRun even when the page could not be shown: the error text is then appended to
// the log, the exit code is not 0, and dom keeps whatever was read before the failure.
BrowserRun open_in_browser(const std::filesystem::path& chromium, const std::filesystem::path& page,
                           const std::filesystem::path& scratch, int width, int height,
                           const std::optional<std::filesystem::path>& screenshot,
                           const std::string& fragment,
                           const std::map<std::string, std::string>& environment) {
  // Numbers the files of each run, so that runs sharing a scratch directory do not overwrite each
  // other: the second one writes net-log-2.json and browser-2.log. The counter has no lock, so
  // calls must not overlap.
  static int runs = 0;
  const std::filesystem::path profile = scratch / ("profile-" + std::to_string(++runs));
  const std::filesystem::path net_log = scratch / ("net-log-" + std::to_string(runs) + ".json");
  const std::filesystem::path log = scratch / ("browser-" + std::to_string(runs) + ".log");
  std::vector<std::string> arguments = {
      chromium.string(),
      "--headless",
      "--remote-debugging-pipe",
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
      // Held to 500 pixels at least; the page's own size comes by emulation.
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
  };
  if (::geteuid() == 0) arguments.push_back("--no-sandbox");  // Chromium refuses root otherwise.
  // This first window stays blank; show_page opens a target of its own for the page.
  arguments.push_back("about:blank");
  // A browser that hangs is stopped instead of the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int to_browser = -1, from_browser = -1;
  const pid_t pid = start_browser(arguments, environment, scratch, log, &to_browser, &from_browser);
  BrowserRun run;
  std::string failure;
  {
    DevToolsPipe browser(to_browser, from_browser, deadline);
    try {
      run.dom = show_page(browser, "file://" + std::filesystem::absolute(page).string() + fragment,
                          width, height, screenshot);
      // An orderly exit lets Chromium finish the network log; a killed browser can leave it cut
      // short.
      browser.call("Browser.close");
    } catch (const std::exception& error) {
      // The kill that follows guarantees that the wait in exit_code_of ends, even for a browser
      // that no longer responds.
      failure = error.what();
      ::kill(pid, SIGKILL);
    }
  }
  run.exit_code = exit_code_of(pid);
  // The browser may have exited with 0 although the page failed, and that must not look like
  // success. Codes that already tell something, such as 127 or 137, are kept.
  if (!failure.empty() && run.exit_code == 0) run.exit_code = -1;
  run.log = read_file(log) + (failure.empty() ? "" : "\nDevTools: " + failure + "\n");
  // A browser that died early may not have created this file; net_log then stays empty.
  if (std::filesystem::exists(net_log)) run.net_log = read_file(net_log);
  std::error_code ignored;
  // With the error code overload, a profile that cannot be removed does not fail the run. The logs
  // stay in scratch.
  std::filesystem::remove_all(profile, ignored);
  return run;
}

std::vector<std::string> network_requests(const std::string& net_log) {
  // A log cut short by a crash lacks its closing brackets.
  boost::json::value log;
  try {
    log = velmora::parse_json(net_log);
  } catch (const std::exception&) {
    // Cuts after the last complete object and closes the event array and the root: an ending of
    // [{"a":1},{"b becomes [{"a":1}]}. If the result still does not parse, the exception goes to
    // the caller.
    log = velmora::parse_json(net_log.substr(0, net_log.find_last_of('}') + 1) + "]}");
  }
  const boost::json::object& root = log.as_object();
  // The numbers of event types can differ between Chromium builds, so the log's own table of
  // constants is consulted instead of a fixed value.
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
    // A request without an initiator is kept, so in doubt it is reported rather than hidden.
    if (initiator != nullptr && initiator->is_string() &&
        initiator->get_string() == "not an origin") {
      continue;
    }
    const std::string text(url->get_string());
    // Leaves out file, data and browser-internal addresses. No two of these prefixes fit the same
    // URL, so one event adds at most one entry, while repeated requests for a URL stay in the
    // list.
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
  // The leading whitespace keeps "width" from matching inside "data-width". The name becomes part
  // of the pattern, so it must hold no regex characters. An attribute that is present but empty
  // gives "", not nullopt.
  const std::regex attribute("\\s" + name + "=\"([^\"]*)\"");
  std::smatch match;
  if (!std::regex_search(element, match, attribute)) return std::nullopt;
  return match[1].str();
}

std::string with_test_script(std::string page, const std::string& script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The hash must cover exactly the text between the script tags; a single added space or line
  // break there would make the browser block the script.
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[2 * EVP_MAX_MD_SIZE];
  // The 32 bytes of SHA-256 become 44 characters; the returned size leaves out the terminating
  // zero.
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  const std::string hash =
      "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), size) + "' ";
  const std::size_t policy = page.find("script-src ");
  const std::size_t body_end = page.rfind("</body>");
  if (policy == std::string::npos || body_end == std::string::npos) {
    throw std::runtime_error("with_test_script: the page has no script-src or no </body>");
  }
  // The later position is filled first. Inserting the 54 characters of the hash source first would
  // shift the text and leave body_end pointing too early. This relies on the policy standing
  // before the closing body tag.
  page.insert(body_end, "<script>" + script + "</script>");
  page.insert(policy + std::string("script-src ").size(), hash);
  return page;
}

}  // namespace velmora::testing
