// File: the fixed file and directory names of the tool, relative to the
// working directory.
#pragma once

namespace velmora::tool {

/** File that keeps the session cookie between runs. */
inline constexpr const char* COOKIE_FILE = "cookie.txt";
/** Output directory of every data file. */
inline constexpr const char* DIR_NAME = "stats";
/** Subdirectory of DIR_NAME that holds one file per match. */
inline constexpr const char* MATCH_DIR_NAME = "matches";
/** The user's own identities, read by the account operations. */
inline constexpr const char* USER_INFO_FILE = "userInfo.json";

}  // namespace velmora::tool
