// File: stripping HTML fragments from the friend and event feed files.
#pragma once

#include <initializer_list>
#include <string_view>

#include "tool/names.hpp"

namespace velmora::tool {

/** Cleans each named file inside dir_name; a missing file is reported and skipped. */
void clean_json_files(std::initializer_list<std::string_view> filenames,
                      std::string_view dir_name = DIR_NAME);

}  // namespace velmora::tool
