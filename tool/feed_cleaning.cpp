/*
 * Removes known fragments from feed files and makes their line endings uniform. clean_json_files
 * reads each file that exists, passes its whole text through clean_feed_text and writes the result
 * back. The fragments come from one pattern with '|' between them, split on first use and kept for
 * later calls.
 */
#include "tool/feed_cleaning.hpp"

#include <vector>

#include "tool/files.hpp"

namespace velmora::tool {
namespace {

// The pieces are views into `pattern`, so its text must outlive them. "a|b" gives "a" and "b"; at
// the last piece `bar` is npos and substr cuts the oversized count to what is left.
std::vector<std::string_view> split_alternatives(std::string_view pattern) {
  std::vector<std::string_view> fragments;
  for (std::size_t start = 0;;) {
    const std::size_t bar = pattern.find('|', start);
    fragments.push_back(pattern.substr(start, bar - start));
    if (bar == std::string_view::npos) return fragments;
    start = bar + 1;
  }
}

// The length of the first fragment that occurs at the start of `rest`, or 0.
std::size_t fragment_length_at(std::string_view rest) {
  static const std::vector<std::string_view> fragments = split_alternatives(kFeedFragmentPattern);
  // The earliest alternative wins, not the longest, so the order within the pattern matters where
  // one fragment begins another.
  for (const std::string_view fragment : fragments) {
    if (rest.starts_with(fragment)) return fragment.size();
  }
  return 0;
}

bool is_missing(const std::filesystem::path& path) {
  std::error_code error;
  // With the error_code overload a failed status check does not throw. A file that cannot be
  // examined for another reason is not taken as missing and goes on to be read.
  return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::string clean_feed_text(std::string_view text, std::string_view line_ending) {
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // CR LF counts as one break, so "a\r\n\nb" gets two line endings. Text that only forms a
    // fragment once another is removed is kept, as the scan never goes back.
    if (c == '\r' || c == '\n') {
      result.append(line_ending);
      at += (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
    } else if (const std::size_t length = fragment_length_at(text.substr(at)); length != 0) {
      at += length;
    } else {
      result.push_back(c);
      ++at;
    }
  }
  return result;
}

void clean_json_files(std::initializer_list<std::string_view> filenames,
                      const std::filesystem::path& dir_name, std::ostream& out) {
  for (const std::string_view filename : filenames) {
    const std::filesystem::path path = dir_name / filename;
    if (is_missing(path)) {
      out << filename << " does not exist, skipping." << std::endl;
      continue;
    }
    write_file_atomically(path, clean_feed_text(read_file(path)));
    out << "Cleaned " << filename << '.' << std::endl;
  }
}

}  // namespace velmora::tool
