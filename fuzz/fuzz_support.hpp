// File: what the fuzz targets share: failing loudly on a broken property and
// comparing JSON values exactly.
//
// A property that does not hold aborts, which libFuzzer reports as a crash and
// keeps the input as a reproducer. Values are compared as the tool must keep
// them: member order counts, integers and reals are different kinds, and reals
// compare by their bits (so NaN equals NaN and -0.0 differs from 0.0).
#pragma once

#include <boost/json/value.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velmora::fuzz {

/** Aborts with `what` on standard error unless `holds`. */
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

/** Whether two values are the same, kind by kind, members in order. */
inline bool same_value(const boost::json::value& a, const boost::json::value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case boost::json::kind::null:
      return true;
    case boost::json::kind::bool_:
      return a.get_bool() == b.get_bool();
    case boost::json::kind::int64:
      return a.get_int64() == b.get_int64();
    case boost::json::kind::uint64:
      return a.get_uint64() == b.get_uint64();
    case boost::json::kind::double_: {
      const double x = a.get_double();
      const double y = b.get_double();
      return std::memcmp(&x, &y, sizeof x) == 0 || (x != x && y != y);
    }
    case boost::json::kind::string:
      return a.get_string() == b.get_string();
    case boost::json::kind::array: {
      const auto& x = a.get_array();
      const auto& y = b.get_array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_value(x[i], y[i])) return false;
      }
      return true;
    }
    case boost::json::kind::object: {
      const auto& x = a.get_object();
      const auto& y = b.get_object();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->key() != j->key() || !same_value(i->value(), j->value())) return false;
      }
      return true;
    }
  }
  return false;
}

/** The fuzzer's input as text. */
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace velmora::fuzz
