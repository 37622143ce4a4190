// File: rendering durations and moments of the statistics and match files as
// English texts.
//
// Durations in seconds become "D Days H Hours M Minutes S Seconds", match
// lengths in milliseconds "M Minutes S Seconds MS Milliseconds", epoch moments
// "GMT: Monday, March 01, 2021 05:00:00 AM". Each converter leaves its own
// output alone, so rendering a document twice changes nothing the second time.
#pragma once

#include <boost/json/value.hpp>

namespace velmora::tool {

/**
 * Walks `data` and replaces, in place, the values under the duration keys,
 * "utcStartSeconds"/"utcEndSeconds" and "duration". Throws std::runtime_error
 * naming the key when a value cannot be rendered; members rendered before it
 * are then changed in memory only.
 */
void replace_time_and_duration_recursive(boost::json::value& data);

/** Seconds as "D Days H Hours M Minutes S Seconds"; a text is returned unchanged. */
boost::json::value convert_duration_seconds(const boost::json::value& seconds);

/** Milliseconds as "M Minutes S Seconds MS Milliseconds"; a text with "Minutes" unchanged. */
boost::json::value convert_duration_milliseconds(const boost::json::value& milliseconds);

/** Epoch seconds as "GMT: %A, %B %d, %Y %I:%M:%S %p"; a text is returned unchanged. */
boost::json::value epoch_to_human_readable(const boost::json::value& epoch_timestamp);

}  // namespace velmora::tool
