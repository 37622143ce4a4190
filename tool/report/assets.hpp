// File: the files the report page is made of, compiled into the tool.
//
// The page's shell, style and scripts are real files under
// tool/report/assets/, and Chart.js is vendored under third_party/chartjs/
// (scripts/update-chartjs.sh fetches and checks a version). CMake embeds them
// all at build time (cmake/EmbedFiles.cmake), so a report is one
// self-contained file and nothing is read or fetched when it is written or
// opened.
#pragma once

#include <string_view>

namespace velmora::tool {

/** The minified Chart.js 4 UMD bundle, ready to be inlined into a <script> element. */
std::string_view chartjs_bundle();

/**
 * assets/page.html: the page around its parts, with the places where they go
 * marked @NAME@ (SCRIPT_HASHES, TITLE, STYLE, BODY, DATA, ERROR_SCRIPT,
 * CHART_LIBRARY, CHART_SCRIPT).
 */
std::string_view page_shell();

/** assets/report.css: the page's styles, light and dark, laptop and phone. */
std::string_view page_style();

/**
 * assets/page_errors.js: runs first and lists every error of the page in
 * #page-errors (also those of the chart library), counted in data-errors.
 */
std::string_view page_error_script();

/**
 * assets/charts.js: draws each <canvas data-chart> from the data element when
 * it comes into sight and sets data-ready and data-draw-ms on <html> once those
 * in sight have drawn (see page.hpp).
 */
std::string_view page_chart_script();

}  // namespace velmora::tool
