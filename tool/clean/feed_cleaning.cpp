/*
 * Removes the fixed fragments from feed files as raw bytes, without parsing JSON. The pattern is
 * split once, and the first bytes of its fragments, with CR and LF, form a table of stop bytes.
 * The scan copies whole runs between stop bytes and decides at each stop whether to drop, convert
 * or copy.
 */
#include "tool/clean/feed_cleaning.hpp"

#include <array>
#include <vector>

#include "tool/store/files.hpp"

namespace velmora::tool {
namespace {

// The results are views into `pattern`, which must outlive them.
std::vector<std::string_view> split_alternatives(std::string_view pattern) {
  std::vector<std::string_view> fragments;
  for (std::size_t start = 0;;) {
    const std::size_t bar = pattern.find('|', start);
    // At the last alternative `bar` is npos; the count is then too large and substr cuts it to the
    // rest.
    fragments.push_back(pattern.substr(start, bar - start));
    if (bar == std::string_view::npos) return fragments;
    start = bar + 1;
  }
}

const std::vector<std::string_view>& fragments() {
  static const std::vector<std::string_view> all = split_alternatives(kFeedFragmentPattern);
  return all;
}

// The bytes where the scan must look closer: a line break, or the first byte
// of a fragment. Every other byte is copied as it is, a run at a time.
std::array<bool, 256> stop_bytes() {
  std::array<bool, 256> stops{};
  stops['\r'] = stops['\n'] = true;
  for (const std::string_view fragment : fragments()) {
    // char may be signed, so a byte above 127 would otherwise give a negative index. No
    // alternative may be empty, as front() needs a character.
    stops[static_cast<unsigned char>(fragment.front())] = true;
  }
  return stops;
}

// The length of the first fragment that occurs at the start of `rest`, or 0.
std::size_t fragment_length_at(std::string_view rest) {
  for (const std::string_view fragment : fragments()) {
    if (rest.starts_with(fragment)) return fragment.size();
  }
  return 0;
}

// Other status errors do not count as missing, so such a file goes on to be read instead of being
// skipped.
bool is_missing(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::string clean_feed_text(std::string_view text, std::string_view line_ending) {
  static const std::array<bool, 256> stops = stop_bytes();
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t run = at;
    while (run < text.size() && !stops[static_cast<unsigned char>(text[run])]) ++run;
    result.append(text, at, run - at);
    at = run;
    if (at == text.size()) break;
    const char c = text[at];
    if (c == '\r' || c == '\n') {
      result.append(line_ending);
      // CR LF is one break, LF CR two.
      at += (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
    } else if (const std::size_t length = fragment_length_at(text.substr(at)); length != 0) {
      at += length;
    } else {
      // Copying one byte keeps the scan moving when only the first byte matched.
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
