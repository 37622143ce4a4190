// File: an insertion-ordered map from text to text.
//
// The session keeps its request headers and its cookies in this map: both go
// on the wire in a fixed order (the order in which their names first appeared),
// and setting a name that is already present replaces its value where it stands.
// The maps are a handful of entries long, so a vector with linear look-up is
// both the simplest and the fastest representation.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmora/export.hpp"

namespace velmora {

/** Names to values, in the order the names were first set; names are unique. */
class VELMORA_EXPORT TextMap {
 public:
  using Entry = std::pair<std::string, std::string>;
  using const_iterator = std::vector<Entry>::const_iterator;

  TextMap() = default;
  /** Sets the entries in order; a repeated name keeps its first position and last value. */
  TextMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) set(entry.first, entry.second);
  }

  /** Replaces the value of `name` in place, or appends the entry when the name is new. */
  void set(std::string_view name, std::string_view value) {
    for (Entry& entry : entries_) {
      if (entry.first == name) {
        entry.second = value;
        return;
      }
    }
    entries_.emplace_back(name, value);
  }

  /** The value of `name`, or null when the map has no such name. */
  const std::string* find(std::string_view name) const {
    for (const Entry& entry : entries_) {
      if (entry.first == name) return &entry.second;
    }
    return nullptr;
  }

  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  bool operator==(const TextMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace velmora
