// File: the JSON file format that every file the tool writes has.
//
// Four-space indentation, ": " after keys, "," at line ends, "{}" and "[]" for
// empty containers, ASCII only (other characters as lowercase \u escapes,
// surrogate pairs beyond U+FFFF), integers in full, reals in their shortest
// round-trip form, NaN/Infinity/-Infinity, no trailing blanks and no final line
// break. The real-number layout is shared with the time rendering.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::tool {

/** The line ending of the platform the tool runs on. */
#ifdef _WIN32
inline constexpr std::string_view kPlatformLineEnding = "\r\n";
#else
inline constexpr std::string_view kPlatformLineEnding = "\n";
#endif

/**
 * Writes a real as the fewest significant digits that read back to the same
 * double, always with a point or an exponent: 1.0, 0.0001, 1e-05, 1e+16,
 * 2.5e-07, -0.0, NaN, Infinity, -Infinity. The exponent form is used when the
 * decimal exponent is below -4 or at least 16.
 */
std::string format_real(double value);

/** Appends format_real(value) to out. */
void append_real(std::string& out, double value);

/**
 * The most a written document may take. Real files are kilobytes to tens of
 * megabytes; indentation grows with nesting, so a hostile answer nested deep
 * could otherwise be written out a hundred times its size.
 */
inline constexpr std::size_t kMaxFormattedBytes = std::size_t{256} << 20;

/**
 * Writes a value in the file format, with the given line ending. Throws
 * std::length_error when the text would take more than `max_bytes`.
 */
std::string format_json(const boost::json::value& value,
                        std::string_view line_ending = kPlatformLineEnding,
                        std::size_t max_bytes = kMaxFormattedBytes);

}  // namespace velmora::tool
