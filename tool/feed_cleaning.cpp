#include "tool/feed_cleaning.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "tool/files.hpp"
#include "velmora/internal/huge_pages.hpp"

namespace velmora::tool {
namespace {

constexpr std::size_t kFragmentCount =
    static_cast<std::size_t>(std::ranges::count(kFeedFragmentPattern, '|')) + 1;

using Fragments = std::array<std::string_view, kFragmentCount>;

constexpr Fragments split_alternatives(std::string_view pattern) {
  Fragments fragments{};
  std::size_t start = 0;
  for (std::string_view& fragment : fragments) {
    const std::size_t bar = std::min(pattern.find('|', start), pattern.size());
    fragment = pattern.substr(start, bar - start);
    start = bar + 1;
  }
  return fragments;
}

constexpr Fragments kFragments = split_alternatives(kFeedFragmentPattern);

// The scan relies on this: an empty fragment would match everywhere, and a
// fragment holding a quote, a backslash or a line break could break the JSON
// or overlap the line-break handling.
constexpr bool is_plain_fragment(std::string_view fragment) {
  return !fragment.empty() && fragment.find_first_of("\"\\\r\n") == std::string_view::npos;
}
static_assert(std::ranges::all_of(kFragments, is_plain_fragment));

// For every byte, the set of fragments that begin with it (bit i for fragment
// i), or kLineBreak for the bytes that start a line break that is rewritten.
// Most bytes are in no set, so the scan skips them with one table look-up.
using StopMask = std::uint16_t;
static_assert(kFragmentCount < 16);
constexpr StopMask kLineBreak = StopMask{1} << 15;
using StopTable = std::array<StopMask, 256>;

constexpr StopTable make_stop_table(bool rewrite_lf) {
  StopTable table{};
  for (std::size_t i = 0; i < kFragmentCount; ++i) {
    table[static_cast<unsigned char>(kFragments[i].front())] |= StopMask{1} << i;
  }
  table[static_cast<unsigned char>('\r')] = kLineBreak;
  if (rewrite_lf) table[static_cast<unsigned char>('\n')] = kLineBreak;
  return table;
}

// When the line ending is LF itself, an LF is kept like any other byte.
constexpr StopTable kStopsKeepingLf = make_stop_table(false);
constexpr StopTable kStopsRewritingLf = make_stop_table(true);

// The length of the first fragment in `candidates` that occurs at `at`, or 0.
std::size_t fragment_length_at(const char* at, const char* end, StopMask candidates) {
  const auto available = static_cast<std::size_t>(end - at);
  for (; candidates != 0; candidates &= candidates - 1) {
    const std::string_view fragment = kFragments[std::countr_zero(candidates)];
    if (fragment.size() <= available && std::memcmp(at, fragment.data(), fragment.size()) == 0) {
      return fragment.size();
    }
  }
  return 0;
}

[[noreturn]] void throw_read_error(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
}

// Reads the whole file; fails with a message naming the path, also for a
// directory, which opens fine but cannot be read.
std::string read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_read_error(errno, path);
  std::string text;
  struct stat info;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    text.reserve(static_cast<std::size_t>(info.st_size));
    velmora::internal::advise_huge_pages(text.data(), text.capacity());
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw_read_error(error, path);
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

bool is_missing(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::string clean_feed_text(std::string_view text, std::string_view line_ending) {
  const StopTable& stops = line_ending == "\n" ? kStopsKeepingLf : kStopsRewritingLf;
  std::string result;
  result.reserve(text.size());
  velmora::internal::advise_huge_pages(result.data(), result.capacity());
  const char* const end = text.data() + text.size();
  const char* kept = text.data();  // start of the bytes not yet copied to result
  const char* at = kept;
  while (at != end) {
    const StopMask stop = stops[static_cast<unsigned char>(*at)];
    if (stop == 0) {
      ++at;
    } else if (stop == kLineBreak) {
      result.append(kept, at);
      result.append(line_ending);
      at += (*at == '\r' && at + 1 != end && at[1] == '\n') ? 2 : 1;
      kept = at;
    } else if (const std::size_t length = fragment_length_at(at, end, stop); length != 0) {
      result.append(kept, at);
      at += length;
      kept = at;
    } else {
      ++at;
    }
  }
  result.append(kept, end);
  return result;
}

void clean_json_files(std::initializer_list<std::string_view> filenames,
                      std::string_view dir_name) {
  for (const std::string_view filename : filenames) {
    const std::filesystem::path path = std::filesystem::path(dir_name) / filename;
    if (is_missing(path)) {
      std::cout << filename << " does not exist, skipping." << std::endl;
      continue;
    }
    write_file_atomically(path, clean_feed_text(read_whole_file(path)));
    std::cout << "Cleaned " << filename << '.' << std::endl;
  }
}

}  // namespace velmora::tool
