/*
 * Checks how the two numeric settings turn environment text into values, without reading the
 * process's real environment. environment_of wraps a fixed map as the lookup that the setting
 * functions take. Accepted texts are compared by value; refused ones go through refusal_of, which
 * turns the thrown std::invalid_argument into its message so that the wording can be compared too.
 */
#include "tool/cli/settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

using velmora::tool::backfill_pause_setting;
using velmora::tool::EnvironmentLookup;
using velmora::tool::parallel_requests_setting;

// An environment of the given variables only.
EnvironmentLookup environment_of(std::map<std::string, std::string> variables) {
  // The lambda owns the map, and the views it returns point into that map's strings. They stay
  // valid only while this function object lives; in these tests the temporary lasts until the end
  // of the full expression that reads the setting.
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string_view> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return std::string_view(found->second);
  };
}

// The message of the setting's refusal, or a failure when it was accepted.
template <typename Read>
std::string refusal_of(const Read& read, const char* variable, const std::string& text) {
  // Only std::invalid_argument counts as a refusal; another exception type leaves this function
  // and fails the test.
  try {
    read(environment_of({{variable, text}}));
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  ADD_FAILURE() << variable << " accepted '" << text << "'";
  // The empty string lets the caller go on after the recorded failure; its own comparison then
  // fails as well.
  return "";
}

TEST(ParallelRequestsSetting, SixWhenNotSet) {
  EXPECT_EQ(parallel_requests_setting(environment_of({})), 6u);
}

TEST(ParallelRequestsSetting, WholeNumbersFromOneToSixteen) {
  // Both bounds are accepted, and leading zeros do not change the number: "007" is 7.
  for (const auto& [text, limit] : {std::pair{"1", 1u}, {"4", 4u}, {"16", 16u}, {"007", 7u}}) {
    EXPECT_EQ(parallel_requests_setting(environment_of({{"VELMORA_PARALLEL_REQUESTS", text}})),
              limit)
        << text;
  }
}

TEST(ParallelRequestsSetting, AnythingElseIsRefusedInOneLineNamingTheValue) {
  // 0 and 17 lie just outside the range, and the long row of nines does not fit in 64 bits, so
  // overflow has to be refused like any other bad text.
  for (const char* text : {"", "0", "17", "-1", "+2", " 4", "4 ", "4x", "two", "1.5",
                           "99999999999999999999999", "\x1b[2J"}) {
    const std::string message =
        refusal_of(parallel_requests_setting, "VELMORA_PARALLEL_REQUESTS", text);
    EXPECT_EQ(message.find("VELMORA_PARALLEL_REQUESTS must be a whole number from 1 to 16, not '"),
              0u)
        << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
  }
}

TEST(BackfillPauseSetting, OneSecondWhenNotSetElseTheMilliseconds) {
  EXPECT_EQ(backfill_pause_setting(environment_of({})).count(), 1000);
  // Zero is a valid pause, and "-0" passes because the minimum is checked against the number, not
  // the sign. 86400000 is a whole day.
  for (const auto& [text, milliseconds] :
       {std::pair{"0", 0}, {"250", 250}, {"-0", 0}, {"86400000", 86'400'000}}) {
    EXPECT_EQ(backfill_pause_setting(environment_of({{"VELMORA_BACKFILL_PAUSE_MS", text}})).count(),
              milliseconds)
        << text;
  }
}

TEST(BackfillPauseSetting, AnythingElseIsRefusedInOneLineWithTheValueEscaped) {
  for (const char* text : {"", "-1", "1.5", "1s", " 5", "+5", "99999999999999999999999"}) {
    EXPECT_EQ(refusal_of(backfill_pause_setting, "VELMORA_BACKFILL_PAUSE_MS", text),
              "VELMORA_BACKFILL_PAUSE_MS must be a whole number of milliseconds, not '" +
                  std::string(text) + "'");
  }
  // Escape and newline bytes come out as \x1b and \x0a, which keeps the message on one line.
  EXPECT_EQ(refusal_of(backfill_pause_setting, "VELMORA_BACKFILL_PAUSE_MS", "5\x1b[2J\n"),
            "VELMORA_BACKFILL_PAUSE_MS must be a whole number of milliseconds, not "
            "'5\\x1b[2J\\x0a'");
}

}  // namespace
