#include "tool/clean/table_order.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tool/clean/time_rendering.hpp"

namespace velmora::tool {
namespace {

namespace json = boost::json;

enum class Action {
  kReorder,            // the value is a table of entries
  kReorderEachMember,  // each member of the value is a table of entries
  kReorderProperties,  // the value's "properties" member, if any, is a table
  kWalk,               // look for tables inside the value
};

struct TableRow {
  std::string_view key;
  Action action;
  std::string_view sort_key;  // under entry.properties; empty: the entry itself
};

constexpr std::array<TableRow, 15> kTableRows{{
    {"mode", Action::kReorder, "timePlayed"},
    {"Assault Rifles", Action::kReorder, "kills"},
    {"Shotguns", Action::kReorder, "kills"},
    {"Marksman Rifles", Action::kReorder, "kills"},
    {"Snipers", Action::kReorder, "kills"},
    {"LMGs", Action::kReorder, "kills"},
    {"Launchers", Action::kReorder, "kills"},
    {"Pistols", Action::kReorder, "kills"},
    {"SMGs", Action::kReorder, "kills"},
    {"Melee", Action::kReorder, "kills"},
    {"Field Upgrades", Action::kReorder, "uses"},
    {"Tactical Equipment", Action::kReorder, "uses"},
    {"Lethal Equipment", Action::kReorder, "uses"},
    {"Scorestreaks", Action::kReorderEachMember, "awardedCount"},
    {"Accolades", Action::kReorderProperties, ""},
}};

constexpr TableRow kWalkRow{"", Action::kWalk, ""};

const TableRow& row_of(std::string_view key) {
  for (const TableRow& row : kTableRows) {
    if (row.key == key) return row;
  }
  return kWalkRow;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// -1, 0 or 1 as `a` is below, equal to or above `b`. NaN sits below every
// other number so that the order stays total.
int compare_reals(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(b) - std::isnan(a);
  return (a > b) - (a < b);
}

template <typename Integer>
int three_way(Integer a, Integer b) {
  return (a > b) - (a < b);
}

// Exact comparison of an integer with a real: the real's integral part is
// compared as an integer, so no precision is lost above 2^53.
template <typename Integer>
int compare_integer_real(Integer integer, double real) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  constexpr double kLowest = std::is_signed_v<Integer> ? -kTwoTo63 : 0.0;
  constexpr double kBeyond = std::is_signed_v<Integer> ? kTwoTo63 : kTwoTo64;
  if (std::isnan(real)) return 1;
  if (real < kLowest) return 1;
  if (real >= kBeyond) return -1;
  const double whole = std::trunc(real);
  const int by_whole = three_way(integer, static_cast<Integer>(whole));
  if (by_whole != 0) return by_whole;
  return compare_reals(whole, real);
}

int compare_numbers(const json::value& a, const json::value& b) {
  switch (a.kind()) {
    case json::kind::int64: {
      const std::int64_t x = a.get_int64();
      if (b.is_int64()) return three_way(x, b.get_int64());
      if (b.is_uint64())
        return x < 0 ? -1 : three_way(static_cast<std::uint64_t>(x), b.get_uint64());
      return compare_integer_real(x, b.get_double());
    }
    case json::kind::uint64: {
      const std::uint64_t x = a.get_uint64();
      if (b.is_uint64()) return three_way(x, b.get_uint64());
      if (b.is_int64()) return -compare_numbers(b, a);
      return compare_integer_real(x, b.get_double());
    }
    default:
      if (b.is_double()) return compare_reals(a.get_double(), b.get_double());
      return -compare_numbers(b, a);
  }
}

// UTF-8 byte order is code point order; string_view compares bytes unsigned.
int compare_texts(const json::value& a, const json::value& b) {
  const int order = std::string_view(a.get_string()).compare(std::string_view(b.get_string()));
  return (order > 0) - (order < 0);
}

// Orders the tables of one document and remembers where it is, for messages.
class TableOrderer {
 public:
  void walk(json::value& value) {
    json::object* object = value.if_object();
    if (object == nullptr) return;
    for (json::key_value_pair& member : *object) {
      path_.push_back(member.key());
      act(row_of(member.key()), member.value());
      path_.pop_back();
    }
  }

 private:
  void act(const TableRow& table, json::value& value) {
    switch (table.action) {
      case Action::kWalk:
        walk(value);
        break;
      case Action::kReorder:
        reorder(table, table_object(table, value));
        break;
      case Action::kReorderEachMember:
        for (json::key_value_pair& member : table_object(table, value)) {
          if (!member.value().is_object()) {
            fail(table, "member " + quoted(member.key()) + " is not an object");
          }
          path_.push_back(member.key());
          reorder(table, member.value().get_object());
          path_.pop_back();
        }
        break;
      case Action::kReorderProperties:
        reorder_properties(table, value);
        break;
    }
  }

  json::object& table_object(const TableRow& table, json::value& value) {
    if (!value.is_object()) fail(table, "the value is not an object");
    return value.get_object();
  }

  // An "Accolades" value that is no object has no "properties" to order.
  void reorder_properties(const TableRow& table, json::value& value) {
    json::object* accolades = value.if_object();
    if (accolades == nullptr) return;
    json::value* properties = accolades->if_contains("properties");
    if (properties == nullptr) return;
    if (!properties->is_object()) fail(table, "its \"properties\" is not an object");
    path_.push_back("properties");
    reorder(table, properties->get_object());
    path_.pop_back();
  }

  // The value an entry is ordered by; all of them are taken before any
  // comparison, so a malformed entry fails even a table of one.
  const json::value& sort_key_of(const TableRow& table, const json::key_value_pair& entry) {
    if (table.sort_key.empty()) return entry.value();
    const json::object* fields = entry.value().if_object();
    const json::value* properties = fields ? fields->if_contains("properties") : nullptr;
    if (properties == nullptr || !properties->is_object()) {
      fail(table, "entry " + quoted(entry.key()) + " has no \"properties\" object");
    }
    const json::value* key = properties->get_object().if_contains(table.sort_key);
    if (key == nullptr) {
      fail(table, "entry " + quoted(entry.key()) + " has no " + quoted(table.sort_key) +
                      " in its \"properties\"");
    }
    return *key;
  }

  // How the keys of a table of two or more entries compare. Numbers and the
  // duration texts of the time rendering compare as quantities (a duration by
  // its seconds), other texts with each other by code point. Returns the
  // quantities, or nothing when the keys are texts to be compared as such.
  std::optional<std::vector<json::value>> comparable_keys(
      const TableRow& table, const json::object& entries,
      const std::vector<const json::value*>& keys) {
    bool other_texts = false;
    bool numbers = false;
    std::vector<json::value> quantities;
    quantities.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const json::value& key = *keys[i];
      if (key.is_number()) {
        numbers = true;
        quantities.push_back(key);
      } else if (const json::string* text = key.if_string()) {
        std::optional<json::value> duration = parse_duration_text(*text);
        if (duration) {
          quantities.push_back(std::move(*duration));
        } else {
          other_texts = true;
        }
      } else {
        const char* what = key.is_null() ? "null" : "neither a number nor a text";
        fail(table,
             "the sort key of entry " + quoted((entries.begin() + i)->key()) + " is " + what);
      }
    }
    if (other_texts && numbers) fail(table, "its sort keys mix texts and numbers");
    if (other_texts) return std::nullopt;
    return quantities;
  }

  void reorder(const TableRow& table, json::object& entries) {
    std::vector<const json::value*> keys;
    keys.reserve(entries.size());
    for (const json::key_value_pair& entry : entries) keys.push_back(&sort_key_of(table, entry));
    if (entries.size() < 2) return;
    const std::optional<std::vector<json::value>> quantities =
        comparable_keys(table, entries, keys);
    const auto compare = [&](std::size_t a, std::size_t b) {
      return quantities ? compare_numbers((*quantities)[a], (*quantities)[b])
                        : compare_texts(*keys[a], *keys[b]);
    };
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Largest first; equal keys keep their order through the index tie-break,
    // which makes the sort stable without std::stable_sort's scratch buffer.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const int order_of_keys = compare(a, b);
      return order_of_keys != 0 ? order_of_keys > 0 : a < b;
    });
    if (std::is_sorted(order.begin(), order.end())) return;

    json::object sorted(entries.storage());
    sorted.reserve(entries.size());
    for (const std::size_t i : order) {
      json::key_value_pair& entry = *(entries.begin() + i);
      sorted.emplace(entry.key(), std::move(entry.value()));
    }
    entries = std::move(sorted);
  }

  [[noreturn]] void fail(const TableRow& table, const std::string& problem) const {
    throw std::runtime_error("cannot order the table " + quoted(table.key) + " at " + pointer() +
                             ": " + problem);
  }

  // The place in the document as a JSON Pointer ("/data/lifetime/mode").
  std::string pointer() const {
    std::string out;
    for (const std::string_view key : path_) {
      out.push_back('/');
      for (const char c : key) {
        if (c == '~') {
          out.append("~0");
        } else if (c == '/') {
          out.append("~1");
        } else {
          out.push_back(c);
        }
      }
    }
    return out;
  }

  std::vector<std::string_view> path_;
};

}  // namespace

boost::json::value& sort_data(boost::json::value& data) {
  TableOrderer().walk(data);
  return data;
}

}  // namespace velmora::tool
