// File: the chart library the HTML report draws with.
//
// Chart.js is vendored under third_party/chartjs/ (scripts/update-chartjs.sh
// fetches and checks a version) and compiled into the tool, so a report is one
// self-contained file and nothing is fetched when it is written or opened.
#pragma once

#include <string_view>

namespace velmora::tool {

/** The minified Chart.js 4 UMD bundle, ready to be inlined into a <script> element. */
std::string_view chartjs_bundle();

}  // namespace velmora::tool
