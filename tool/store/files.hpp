// File: the tool's file layer: reading whole files, replacing files
// atomically, and creating the private cookie file.
//
// Every command reads and writes through these functions, so every file gets
// the same care: only regular files are read (a FIFO or a device would hang or
// grow memory without end); every file is replaced whole through a temporary
// beside it that is synced and then renamed over it, so a crash, a full disk or
// a signal never leaves a half-written or truncated file; and the cookie file
// is private from its first instant and appears only once it is complete.
//
// Temporaries are named ".NAME.PID.XXXXXX" beside their target. One is removed
// when the write fails or SIGINT, SIGTERM or SIGHUP arrives during it; one left
// by a run that no longer exists (after kill -9 or a power cut) is removed the
// next time the same file is written.
#pragma once

#include <boost/json/value.hpp>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tool/store/paths.hpp"

namespace velmora::tool {

/**
 * The whole content of the regular file at `path`, as bytes. Throws
 * std::system_error "cannot read PATH: reason" when it cannot be read, and
 * std::runtime_error when it is no regular file (a directory, a FIFO, a device).
 */
std::string read_file(const std::filesystem::path& path);

/**
 * read_file, then the JSON reader, into `storage` (the default memory resource
 * when null). A text that is not JSON throws velmora::JsonError whose message
 * begins with the path.
 */
boost::json::value read_json_file(const std::filesystem::path& path,
                                  boost::json::storage_ptr storage = {});

/**
 * Replaces the file at `path` with `content` atomically and durably: the
 * target holds either its old content or the whole new one, whatever happens.
 * A new file gets 0666 less the umask; a replaced one keeps its permission
 * bits (never setuid, setgid or sticky). The directory must exist. Throws
 * std::system_error naming the path; the old file is then untouched and no
 * temporary is left.
 */
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

/** A file to write: where, and its whole content. */
struct FileContent {
  std::filesystem::path path;
  std::string content;
};

/**
 * write_file_atomically for many files, each with the same guarantee: all are
 * written to their temporaries, then each is synced, then each is renamed over
 * its target in the order given. Synced together, thousands of small files
 * (one per match) cost one commit of the file system instead of one each.
 * When writing or syncing fails, no target changes; when a rename fails, the
 * files before it hold their new content and the rest their old one.
 */
void write_files_atomically(const std::vector<FileContent>& files);

/**
 * Creates the directory DIR_NAME when nothing of that name exists; a file of
 * that name is left alone (the first save into it then fails). Throws
 * std::system_error "cannot create stats: reason" when it cannot be made.
 */
void ensure_output_directory();

/**
 * Creates `dir` and its parents where they are missing. Throws
 * std::system_error "cannot create DIR: reason".
 */
void make_directories(const std::filesystem::path& dir);

/**
 * Throws std::system_error "cannot write in DIR: reason" when files cannot be
 * made in the directory `dir` (read-only, no permission, missing), and
 * "cannot write FILE: reason" when `file` is given, exists and cannot be
 * written. For a command to fail before it does anything else.
 */
void require_writable(const std::filesystem::path& dir, const std::filesystem::path& file = {});

/**
 * Writes `data` in the JSON file format to `filename` inside `dir_name`,
 * replacing any file of that name atomically. The directory must exist.
 */
void save_to_file(const boost::json::value& data, std::string_view filename,
                  std::string_view dir_name = DIR_NAME);

/**
 * Creates `path` holding exactly `content`, readable and writable by its owner
 * only (mode 0600) from the first instant. The content is written and synced in
 * a private temporary that is then linked into place, so `path` never exists
 * half-written: on any failure nothing is left. Fails when something (a file, a
 * link) already exists at `path`. Throws std::system_error naming the path,
 * never the content.
 */
void create_private_file(const std::filesystem::path& path, std::string_view content);

/**
 * The content of a private file of the user's, such as the cookie file. Refuses
 * (std::runtime_error naming the path) anything but a regular file owned by the
 * user who runs the tool, a symbolic link included. A file that others may
 * read or write is still used: its mode is set to 0600 and one warning line is
 * written to `warnings`.
 */
std::string read_private_file(const std::filesystem::path& path, std::ostream& warnings);

}  // namespace velmora::tool
