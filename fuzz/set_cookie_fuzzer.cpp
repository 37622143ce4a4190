// Fuzzes Set-Cookie parsing: the first eight bytes are the current moment,
// the rest the field. A parsed cookie has a name, and neither name nor value
// has blanks at its ends or a ";" (which ends the pair). A cookie date, when
// one is read, lies within what a cookie date can name.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.hpp"
#include "velmora/internal/set_cookie.hpp"

namespace {

bool has_edge_blank(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !text.empty() && (blank(text.front()) || blank(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::require;
  if (size < 8) return 0;
  std::int64_t now = 0;
  std::memcpy(&now, data, sizeof now);
  const std::string_view field = velmora::fuzz::as_text(data + 8, size - 8);
  if (const auto cookie = velmora::internal::parse_set_cookie(field, now)) {
    require(!cookie->name.empty(), "a cookie without a name");
    require(cookie->name.find(';') == std::string::npos, "a ';' in a cookie's name");
    require(cookie->value.find(';') == std::string::npos, "a ';' in a cookie's value");
    require(!has_edge_blank(cookie->name) && !has_edge_blank(cookie->value),
            "a cookie with blanks at its ends");
  }
  if (const auto moment = velmora::internal::parse_cookie_date(field)) {
    // From 1601-01-01 to 9999-12-31 23:59:59 UTC.
    require(*moment >= -11644473600 && *moment <= 253402300799, "a cookie date out of range");
  }
  return 0;
}
