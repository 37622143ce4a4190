// File: telling the API's answers apart.
//
// Every endpoint operation returns a response record: an object whose
// "status" is "success" with the answer's "data", or an error record (the
// API's own error, or the transport error record of an HTTP error status or a
// time-out, see transport_error.hpp) whose "data" says what went wrong. These
// helpers read records as the library hands them over and as the tool saves
// them in files, where anything may have been written since.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>

#include "velmora/export.hpp"

namespace velmora {

/** Whether `record` is an object with a "status" member, of whatever kind. */
VELMORA_EXPORT bool is_response_record(const boost::json::value& record);

/** Whether `record` is an object whose "status" is the text "success". */
VELMORA_EXPORT bool is_success_record(const boost::json::value& record);

/** Whether `record` is an object with a "status" that is not "success". */
VELMORA_EXPORT bool is_error_record(const boost::json::value& record);

/**
 * What an error record says went wrong, ready for the terminal: its
 * "data"."message" when that is a text; "HTTP status 420" for the record of
 * an HTTP error status without a reason phrase; else its "status" written as
 * JSON. Bytes outside printable ASCII are escaped (the text came from a server).
 */
VELMORA_EXPORT std::string error_record_message(const boost::json::value& record);

/** The "data" object of a success record; null for anything else. */
VELMORA_EXPORT const boost::json::object* success_data(const boost::json::value& record);

/**
 * The data of an answer as a file may hold it, the whole record or only its
 * "data" (the clean commands and earlier versions kept either): a success
 * record's "data" object; for an object that is no response record (no
 * "status"), its "data" member when it has one and that is an object, else
 * the object itself. Null for everything else: an error record, a success
 * record without a "data" object, no object at all.
 */
VELMORA_EXPORT const boost::json::object* answer_data(const boost::json::value& answer);

/**
 * The "data"."matches" array of a success record (a match history); null when
 * the record is no success or has no such array.
 */
VELMORA_EXPORT const boost::json::array* history_matches(const boost::json::value& record);

}  // namespace velmora
