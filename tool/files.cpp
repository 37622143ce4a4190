/*
 * Writes a file by renaming a finished, synced temporary over its target; saving JSON formats the
 * value first and then goes the same way.
 */
#include "tool/files.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tool/internal/temporary_file.hpp"
#include "tool/json_format.hpp"

namespace velmora::tool {

void write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  const std::string temporary =
      internal::write_temporary_beside(path, content, internal::Sync::kNow);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // Kept before the unlink, which may itself change errno, so the exception reports why the
    // rename failed.
    const int error = errno;
    ::unlink(temporary.c_str());
    internal::throw_write_error(error, path);
  }
}

void save_to_file(const boost::json::value& data, std::string_view filename,
                  std::string_view dir_name) {
  write_file_atomically(std::filesystem::path(dir_name) / filename, format_json(data));
}

}  // namespace velmora::tool
