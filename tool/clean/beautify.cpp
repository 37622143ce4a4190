#include "tool/clean/beautify.hpp"

#include <optional>
#include <string>
#include <utility>

#include "tool/clean/time_rendering.hpp"
#include "tool/cli/progress.hpp"
#include "tool/store/files.hpp"
#include "tool/store/json_format.hpp"
#include "tool/store/saved_record.hpp"

namespace velmora::tool {

boost::json::value beautify_stats_value(boost::json::value data) {
  replace_time_and_duration_recursive(data);
  boost::json::value replaced = recursive_key_replace(std::move(data));
  sort_data(replaced);
  return replaced;
}

boost::json::value beautify_match_value(boost::json::value data) {
  replace_time_and_duration_recursive(data);
  return recursive_key_replace(std::move(data));
}

namespace {

// Reads `path`, transforms it and writes it back, with a bar on a terminal for
// a large file: reading, transforming and writing are a third each.
template <typename Transform>
void rewrite(const std::filesystem::path& path, std::string_view what, Transform transform) {
  std::optional<Progress> progress;
  // Only a regular file has a size; read_json_file says what is wrong with anything else.
  std::error_code not_a_file;
  if (const std::uintmax_t size = std::filesystem::file_size(path, not_a_file);
      !not_a_file && size >= kProgressBarFromBytes) {
    progress.emplace();
  }
  const std::string label = "Beautifying " + path.string();
  if (progress) progress->fraction(label, 0, 3);
  boost::json::value document = read_json_file(path);
  refuse_error_record(document, path, what);
  if (progress) progress->fraction(label, 1, 3);
  const std::string text = format_json(transform(std::move(document)));
  if (progress) progress->fraction(label, 2, 3);
  write_file_atomically(path, text);
}

}  // namespace

void beautify_data(const std::filesystem::path& dir, std::ostream& out) {
  const std::filesystem::path path = dir / kStatsFile;
  rewrite(path, "statistics", beautify_stats_value);
  out << "Keys sorted and replaced in " << path.string() << "." << std::endl;
}

void beautify_match_data(const std::filesystem::path& dir, std::ostream& out) {
  const std::filesystem::path path = dir / kMatchInfoFile;
  rewrite(path, "a match history", beautify_match_value);
  out << "Keys replaced in " << path.string() << "." << std::endl;
}

}  // namespace velmora::tool
