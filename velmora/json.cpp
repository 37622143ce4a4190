#include "velmora/json.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <boost/json/value_stack.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Where a lone low-surrogate escape (\uDC00 to \uDFFF without a high one
// before it) stands in the string that ends just before `end`; `end` when
// there is none. RapidJSON has checked the escapes' form and the pairs that
// begin with a high surrogate.
std::size_t lone_low_surrogate_offset(std::string_view text, std::size_t end) {
  // The opening quote is the last quote before the closing one that no
  // backslash escapes.
  std::size_t open = end - 1;
  for (;;) {
    open = text.rfind('"', open - 1);
    if (open == std::string_view::npos) return end;
    std::size_t backslashes = 0;
    while (open > backslashes && text[open - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) break;
  }
  for (std::size_t i = open + 1; i + 1 < end; ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] != 'u' || i + 6 > end) {
      ++i;
      continue;
    }
    unsigned code = 0;
    std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
    if (code >= 0xDC00 && code <= 0xDFFF) return i;
    // A high surrogate's low half follows it; both are skipped.
    i += code >= 0xD800 && code <= 0xDBFF ? 11 : 5;
  }
  return end;
}

// Whether RapidJSON wrote a surrogate code point into a decoded text: it
// encodes a lone low-surrogate escape as such (ED A0..BF xx), and checked
// input never holds one.
bool holds_surrogate(std::string_view text) {
  for (std::size_t i = text.find('\xED'); i != std::string_view::npos;
       i = text.find('\xED', i + 1)) {
    if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0) return true;
  }
  return false;
}

// Feeds RapidJSON's SAX events into a boost::json::value_stack, which builds
// objects (keeping, for a repeated key, the last value at the first position)
// and arrays from flat pushes without recursion. Containers' sizes are counted
// here in full width; RapidJSON counts them, and texts, in 32 bits.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
 public:
  ValueBuilder(boost::json::storage_ptr storage, std::string_view text,
               const rapidjson::MemoryStream& stream)
      : text_(text), stream_(stream) {
    stack_.reset(std::move(storage));
  }

  bool Null() {
    stack_.push_null();
    return counted();
  }
  bool Bool(bool b) {
    stack_.push_bool(b);
    return counted();
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!text_is_whole(text, length)) return false;
    stack_.push_string({text, length});
    return counted();
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (!text_is_whole(text, length)) return false;
    stack_.push_key({text, length});
    return moved();
  }
  bool StartObject() { return enter(); }
  bool EndObject(rapidjson::SizeType) {
    stack_.push_object(leave());
    return counted();
  }
  bool StartArray() { return enter(); }
  bool EndArray(rapidjson::SizeType) {
    stack_.push_array(leave());
    return counted();
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return length_is_whole() && push_number({text, length}) && counted();
  }

  boost::json::value release() { return stack_.release(); }
  const std::string& failure() const { return failure_; }
  /** Where the failure stands when it is not where the reader stopped. */
  std::optional<std::size_t> failure_offset() const { return failure_offset_; }

 private:
  bool enter() {
    if (sizes_.size() >= kMaxJsonDepth) {
      failure_ = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    sizes_.push_back(0);
    return moved();
  }

  std::size_t leave() {
    const std::size_t size = sizes_.back();
    sizes_.pop_back();
    return size;
  }

  // One more value in the innermost container.
  bool counted() {
    if (!sizes_.empty()) ++sizes_.back();
    return moved();
  }

  bool moved() {
    last_event_end_ = stream_.Tell();
    return true;
  }

  // Whether the token just read (a text or a number, which RapidJSON copies
  // with a 32-bit length) certainly kept its whole length.
  bool length_is_whole() {
    if (json_text_fits(stream_.Tell() - last_event_end_)) return true;
    return fail("a text or number of 4 GiB or more is not supported");
  }

  bool text_is_whole(const char* text, rapidjson::SizeType length) {
    if (!length_is_whole()) return false;
    if (holds_surrogate({text, length})) {
      failure_offset_ = lone_low_surrogate_offset(text_, stream_.Tell());
      return fail("a low surrogate escape without a high one before it");
    }
    return true;
  }

  bool fail(std::string why) {
    failure_ = std::move(why);
    return false;
  }

  bool push_number(std::string_view text) {
    if (text.find_first_of("NI") != std::string_view::npos) return push_non_finite(text);
    if (text.find_first_of(".eE") != std::string_view::npos) return push_real(text);
    return push_integer(text);
  }

  bool push_non_finite(std::string_view text) {
    if (text == "NaN") {
      stack_.push_double(std::numeric_limits<double>::quiet_NaN());
    } else if (text == "Infinity") {
      stack_.push_double(std::numeric_limits<double>::infinity());
    } else if (text == "-Infinity") {
      stack_.push_double(-std::numeric_limits<double>::infinity());
    } else {
      return fail("invalid value '" + std::string(text) + "'");
    }
    return true;
  }

  bool push_integer(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (text.front() == '-') {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec != std::errc{}) {
        return fail("integer " + std::string(text) + " is out of the 64-bit range");
      }
      stack_.push_int64(value);
      return true;
    }
    std::uint64_t value = 0;
    if (std::from_chars(first, last, value).ec != std::errc{}) {
      return fail("integer " + std::string(text) + " is out of the 64-bit range");
    }
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      stack_.push_int64(static_cast<std::int64_t>(value));
    } else {
      stack_.push_uint64(value);
    }
    return true;
  }

  bool push_real(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // from_chars leaves the value alone when it under- or overflows: an
      // underflow is a zero of the same sign, an overflow has no double.
      if (!is_underflow(text)) return fail("number " + std::string(text) + " is too large");
      value = text.front() == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc{} || end != text.data() + text.size()) {
      return fail("invalid number " + std::string(text));
    }
    stack_.push_double(value);
    return true;
  }

  static bool is_underflow(std::string_view text) {
    const auto exponent = text.find_first_of("eE");
    return exponent != std::string_view::npos && text.substr(exponent + 1).starts_with('-');
  }

  std::string_view text_;
  const rapidjson::MemoryStream& stream_;
  boost::json::value_stack stack_;
  // The number of values so far in each open container, innermost last.
  std::vector<std::size_t> sizes_;
  std::size_t last_event_end_ = 0;
  std::string failure_;
  std::optional<std::size_t> failure_offset_;
};

struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

Position position_of(std::string_view text, std::size_t offset) {
  Position position;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
    } else {
      ++position.column;
    }
  }
  return position;
}

[[noreturn]] void throw_at(std::string_view text, std::size_t offset, const std::string& what) {
  const Position where = position_of(text, offset);
  throw JsonError("invalid JSON at line " + std::to_string(where.line) + ", column " +
                  std::to_string(where.column) + ": " + what);
}

constexpr unsigned kParseFlags =
    rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag |
    rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag;

}  // namespace

boost::json::value parse_json(std::string_view text, boost::json::storage_ptr storage) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  ValueBuilder builder(std::move(storage), text, stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, builder);
  if (result.IsError()) {
    if (result.Code() == rapidjson::kParseErrorTermination) {
      throw_at(text, builder.failure_offset().value_or(result.Offset()), builder.failure());
    }
    throw_at(text, result.Offset(), rapidjson::GetParseError_En(result.Code()));
  }
  // The reader stops at a NUL byte as if the text ended there.
  if (stream.Tell() != text.size()) {
    throw_at(text, stream.Tell(), "unexpected NUL character");
  }
  return builder.release();
}

std::optional<double> number_of(const boost::json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* number = value->if_int64()) return static_cast<double>(*number);
  if (const auto* number = value->if_uint64()) return static_cast<double>(*number);
  if (const auto* number = value->if_double()) return *number;
  return std::nullopt;
}

const boost::json::value* member_of(const boost::json::value* value, std::string_view key) {
  const boost::json::object* object = value != nullptr ? value->if_object() : nullptr;
  return object != nullptr ? object->if_contains(key) : nullptr;
}

}  // namespace velmora
