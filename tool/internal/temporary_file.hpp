// File: the steps shared by the tool's atomic file writers: a complete copy of
// the new content in a temporary file beside its target, ready to be renamed
// over it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::tool::internal {

/** Whether write_temporary_beside makes the data durable itself. */
enum class Sync { kNow, kLater };

/**
 * Writes `content` to a new temporary file ".NAME.XXXXXX" in the directory of
 * `target` and returns its path. It gets the target's mode when the target
 * exists, else 0666 less the umask. With Sync::kNow the data is flushed to disk
 * before returning. On failure the temporary is removed and std::system_error
 * naming the target is thrown.
 */
std::string write_temporary_beside(const std::filesystem::path& target, std::string_view content,
                                   Sync sync);

/** The directory a target lies in ("." for a bare file name). */
std::filesystem::path directory_of(const std::filesystem::path& target);

/** Throws std::system_error "cannot write TARGET: reason". */
[[noreturn]] void throw_write_error(int error, const std::filesystem::path& target);

}  // namespace velmora::tool::internal
