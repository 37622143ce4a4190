// Fuzzes the command-line parser: the input, split at NUL bytes, is the
// argument list. Every list is either parsed or refused with CommandLineError;
// a parse chooses a command and a title and network (never Steam, whose
// folder is a plain name inside stats/), and help and usage texts are made for
// any name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "tool/cli/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmora::fuzz::as_text(data, size);
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start <= text.size() && arguments.size() < 64) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    arguments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  try {
    const velmora::tool::ParsedCommandLine parsed = velmora::tool::parse_command_line(arguments);
    velmora::tool::choose_command(parsed.options);
    const velmora::tool::TitleChoice choice = velmora::tool::title_choice(parsed.options);
    velmora::fuzz::require(choice.network != velmora::platforms::Steam, "Steam accepted");
    const std::string folder = velmora::tool::subdirectory_name(choice);
    velmora::fuzz::require(folder.find_first_of("/.\\") == std::string::npos,
                           "folder not a plain name");
  } catch (const velmora::tool::CommandLineError&) {
  }
  velmora::fuzz::require(!velmora::tool::usage_text(arguments.front()).empty(), "empty usage");
  velmora::fuzz::require(velmora::tool::help_text(arguments.front()).ends_with("\n"),
                         "help without final line break");
  return 0;
}
