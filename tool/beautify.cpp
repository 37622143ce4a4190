/*
 * Turns saved API answers into readable JSON, in memory or in place on disk. The file functions
 * read, refuse error records, transform and write back; both transformations render times and then
 * replace keys, and only the statistics are sorted.
 */
#include "tool/beautify.hpp"

#include <utility>

#include "tool/files.hpp"
#include "tool/json_format.hpp"
#include "tool/response_record.hpp"
#include "tool/time_rendering.hpp"

namespace velmora::tool {

boost::json::value beautify_stats_value(boost::json::value data) {
  replace_time_and_duration_recursive(data);
  boost::json::value replaced = recursive_key_replace(std::move(data));
  // Sorting comes last, so it works on display names and on durations that are already texts.
  sort_data(replaced);
  return replaced;
}

boost::json::value beautify_match_value(boost::json::value data) {
  replace_time_and_duration_recursive(data);
  return recursive_key_replace(std::move(data));
}

void beautify_data(const std::filesystem::path& dir, std::ostream& out) {
  const std::filesystem::path path = dir / kStatsFile;
  boost::json::value document = read_json_file(path);
  refuse_error_record(document, path, "statistics");
  // The whole transformation finishes before the write starts, so an exception in it leaves the
  // file untouched.
  write_file_atomically(path, format_json(beautify_stats_value(std::move(document))));
  out << "Keys sorted and replaced in " << path.string() << "." << std::endl;
}

void beautify_match_data(const std::filesystem::path& dir, std::ostream& out) {
  const std::filesystem::path path = dir / kMatchInfoFile;
  boost::json::value document = read_json_file(path);
  refuse_error_record(document, path, "a match history");
  write_file_atomically(path, format_json(beautify_match_value(std::move(document))));
  out << "Keys replaced in " << path.string() << "." << std::endl;
}

}  // namespace velmora::tool
