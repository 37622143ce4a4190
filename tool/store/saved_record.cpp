/*
 * Sorts saved response records with is_success_record and is_error_record. One function answers
 * with a bool and turns a failed read into false; the other throws on an error record and
 * otherwise returns silently.
 */
#include "tool/store/saved_record.hpp"

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tool/store/files.hpp"
#include "velmora/response_record.hpp"

namespace velmora::tool {

bool file_holds_success_record(const std::filesystem::path& path) {
  // With an error_code, a failing status query yields false instead of an exception, which matters
  // because this call stands outside the try block.
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) return false;
  try {
    return is_success_record(read_json_file(path));
  } catch (const std::exception&) {
    return false;
  }
}

void refuse_error_record(const boost::json::value& document, const std::filesystem::path& file,
                         std::string_view what) {
  if (!is_error_record(document)) return;
  throw std::runtime_error(file.string() + " holds an error record (" +
                           error_record_message(document) + ") instead of " + std::string(what) +
                           "; fetch it again");
}

}  // namespace velmora::tool
