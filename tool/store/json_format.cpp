/*
 * Turns a Boost.JSON value into indented text that is pure ASCII. format_json hands one output
 * string to a Writer, which walks the value recursively and appends to that string, so nesting in
 * the data becomes call depth. Strings are copied in plain runs, with the bytes between them
 * escaped, and reals are laid out from their shortest round-trip digits. The size bound is checked
 * at line breaks, and exceeding it throws, which discards the text built so far.
 */
#include "tool/store/json_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "velmora/internal/english_time.hpp"

namespace velmora::tool {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, std::uint32_t code_unit) {
  const char escape[6] = {'\\',
                          'u',
                          kHexDigits[(code_unit >> 12) & 0xf],
                          kHexDigits[(code_unit >> 8) & 0xf],
                          kHexDigits[(code_unit >> 4) & 0xf],
                          kHexDigits[code_unit & 0xf]};
  out.append(escape, sizeof escape);
}

void append_code_point(std::string& out, std::uint32_t code_point) {
  if (code_point > 0xffff) {
    code_point -= 0x10000;
    append_unicode_escape(out, 0xd800 + (code_point >> 10));
    append_unicode_escape(out, 0xdc00 + (code_point & 0x3ff));
  } else {
    append_unicode_escape(out, code_point);
  }
}

// Decodes one UTF-8 sequence starting at text[i]; advances i past it. A byte
// that starts no valid sequence decodes as U+FFFD on its own.
std::uint32_t decode_utf8(std::string_view text, std::size_t& i) {
  // char may be signed, and a negative value would fail the range tests below.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  std::uint32_t minimum = 0;
  // The bytes 0xc0 and 0xc1 could only begin overlong forms, and those above 0xf4 only values past
  // U+10FFFF. They keep length 0, as does a stray continuation byte.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code_point = lead & 0x1f, minimum = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code_point = lead & 0x0f, minimum = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  }
  // A bad or cut-off sequence uses up one byte, so what follows is decoded afresh: 0xe2 followed
  // by "A" gives U+FFFD and then "A".
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xfffd;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xc0) != 0x80) {
      ++i;
      return 0xfffd;
    }
    // Each continuation byte adds six bits: 0xc3 0xa9 gives 3, then 3 * 64 + 0x29 = 0xe9.
    code_point = (code_point << 6) | (next & 0x3f);
  }
  // Well-formed bits can still be invalid: e0 80 80 is an overlong 0, f4 90 80 80 is 0x110000, and
  // ed a0 80 is the surrogate 0xd800.
  if (code_point < minimum || code_point > 0x10ffff ||
      (code_point >= 0xd800 && code_point <= 0xdfff)) {
    ++i;
    return 0xfffd;
  }
  i += length;
  return code_point;
}

bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; }

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && is_plain_ascii(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default:
        if (c < 0x80) {
          append_unicode_escape(out, c);
          ++i;
        } else {
          append_code_point(out, decode_utf8(text, i));
        }
        // This branch has already moved i past what it wrote, so it skips the shared ++i below,
        // which would lose a byte.
        continue;
    }
    ++i;
  }
  out.push_back('"');
}

// Keeps a reference to the output and a view of the line ending, so both must outlive it.
class Writer {
 public:
  Writer(std::string& out, std::string_view line_ending, std::size_t max_bytes)
      : out_(out), line_ending_(line_ending), max_bytes_(max_bytes) {}

  // depth is the level of the line the value starts on. Only arrays and objects use it, to indent
  // their elements one level deeper and their closing bracket at the same level.
  void write(const boost::json::value& value, std::size_t depth) {
    switch (value.kind()) {
      case boost::json::kind::null:
        out_.append("null");
        break;
      case boost::json::kind::bool_:
        out_.append(value.get_bool() ? "true" : "false");
        break;
      case boost::json::kind::int64:
        append_decimal(out_, value.get_int64());
        break;
      case boost::json::kind::uint64:
        append_decimal(out_, value.get_uint64());
        break;
      case boost::json::kind::double_:
        append_real(out_, value.get_double());
        break;
      case boost::json::kind::string:
        append_string(out_, value.get_string());
        break;
      case boost::json::kind::array:
        write_array(value.get_array(), depth);
        break;
      case boost::json::kind::object:
        write_object(value.get_object(), depth);
        break;
    }
  }

 private:
  void new_line(std::size_t depth) {
    // Every line passes here, so the text never runs far past the bound.
    if (out_.size() > max_bytes_) {
      // The shift rounds down to whole MiB, so a bound of 1.5 MiB is reported as 1.
      throw std::length_error("the JSON text would take more than " +
                              std::to_string(max_bytes_ >> 20) + " MiB written");
    }
    out_.append(line_ending_);
    out_.append(depth * 4, ' ');
  }

  void write_array(const boost::json::array& array, std::size_t depth) {
    if (array.empty()) {
      out_.append("[]");
      return;
    }
    out_.push_back('[');
    bool first = true;
    for (const boost::json::value& element : array) {
      // The comma goes before every element but the first, so it ends the previous line and none
      // trails after the last.
      if (!first) out_.push_back(',');
      first = false;
      new_line(depth + 1);
      write(element, depth + 1);
    }
    new_line(depth);
    out_.push_back(']');
  }

  void write_object(const boost::json::object& object, std::size_t depth) {
    if (object.empty()) {
      out_.append("{}");
      return;
    }
    out_.push_back('{');
    bool first = true;
    for (const boost::json::key_value_pair& member : object) {
      if (!first) out_.push_back(',');
      first = false;
      new_line(depth + 1);
      append_string(out_, member.key());
      out_.append(": ");
      write(member.value(), depth + 1);
    }
    new_line(depth);
    out_.push_back('}');
  }

  std::string& out_;
  std::string_view line_ending_;
  std::size_t max_bytes_;
};

}  // namespace

// Appends a double so that it reads back as the same value and still looks like a real: 5 becomes
// "5.0", and negative zero "-0.0". NaN and the infinities, which standard JSON lacks, are written
// as bare words.
void append_real(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-Infinity" : "Infinity");
    return;
  }
  // The shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
  std::array<char, 32> buffer;
  // The longest result, such as -1.2345678901234567e-308, has 24 characters, so the buffer always
  // suffices and the error code need not be checked.
  const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                  std::chars_format::scientific)
                        .ptr;
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  digits.reserve(e);
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view exponent_text = text.substr(e + 1);
  // from_chars accepts a minus sign but no plus, so a leading "+" is stepped over.
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);

  // The value is d.ddd times ten to the exponent. From 0.0001 up to just below 1e16 it is written
  // in full; outside that range it takes an exponent.
  if (exponent < -4 || exponent >= 16) {
    out.push_back(digits.front());
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    append_decimal(out, magnitude, 2);
  } else if (exponent >= 0) {
    const std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
    // Too few digits are padded with zeros: 1500 has the digits "15" and exponent 3, giving
    // "1500.0". Otherwise the point falls inside them: 1234.5 has "12345" and exponent 3, so four
    // digits precede it.
    if (digits.size() <= integer_digits) {
      out.append(digits);
      out.append(integer_digits - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, integer_digits);
      out.push_back('.');
      out.append(digits, integer_digits);
    }
  } else {
    out.append("0.");
    // 0.00123 has the digits "123" and exponent -3, so two zeros come after the point.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits);
  }
}

std::string format_real(double value) {
  std::string out;
  append_real(out, value);
  return out;
}

std::string format_json(const boost::json::value& value, std::string_view line_ending,
                        std::size_t max_bytes) {
  std::string out;
  Writer(out, line_ending, max_bytes).write(value, 0);
  return out;
}

}  // namespace velmora::tool
