#include "velmora/json.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <boost/json/value_stack.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace velmora {
namespace {

// Feeds RapidJSON's SAX events into a boost::json::value_stack, which builds
// objects (keeping, for a repeated key, the last value at the first position)
// and arrays from flat pushes without recursion.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
 public:
  ValueBuilder() { stack_.reset(); }

  bool Null() {
    stack_.push_null();
    return true;
  }
  bool Bool(bool b) {
    stack_.push_bool(b);
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    stack_.push_string({text, length});
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    stack_.push_key({text, length});
    return true;
  }
  bool StartObject() { return enter(); }
  bool EndObject(rapidjson::SizeType members) {
    stack_.push_object(members);
    --depth_;
    return true;
  }
  bool StartArray() { return enter(); }
  bool EndArray(rapidjson::SizeType elements) {
    stack_.push_array(elements);
    --depth_;
    return true;
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return push_number({text, length});
  }

  boost::json::value release() { return stack_.release(); }
  const std::string& failure() const { return failure_; }

 private:
  bool enter() {
    if (++depth_ > kMaxJsonDepth) {
      failure_ = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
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

  boost::json::value_stack stack_;
  std::size_t depth_ = 0;
  std::string failure_;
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

boost::json::value parse_json(std::string_view text) {
  ValueBuilder builder;
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, builder);
  if (result.IsError()) {
    const std::string what = result.Code() == rapidjson::kParseErrorTermination
                                 ? builder.failure()
                                 : rapidjson::GetParseError_En(result.Code());
    throw_at(text, result.Offset(), what);
  }
  // The reader stops at a NUL byte as if the text ended there.
  if (stream.Tell() != text.size()) {
    throw_at(text, stream.Tell(), "unexpected NUL character");
  }
  return builder.release();
}

}  // namespace velmora
