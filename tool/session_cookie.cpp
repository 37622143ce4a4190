#include "tool/session_cookie.hpp"

#include <filesystem>
#include <iostream>

#include "tool/console.hpp"
#include "tool/files.hpp"
#include "tool/names.hpp"
#include "velmora/ascii.hpp"

namespace velmora::tool {

std::string obtain_session_cookie() {
  if (std::filesystem::exists(std::filesystem::symlink_status(COOKIE_FILE))) {
    return std::string(strip_ascii_whitespace(read_private_file(COOKIE_FILE, std::cerr)));
  }
  std::string cookie = ask_secret(kCookiePrompt);
  create_private_file(COOKIE_FILE, cookie);
  return cookie;
}

}  // namespace velmora::tool
