// Look-ups in variable tables that fail loudly: a missing name is a bug in the caller, never
// a reason to insert a default.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>

#include "zeriv_utils/diagnostics.h"

namespace zeriv_utils {
namespace detail {
template <class Key>
std::string notFoundMessage(const Key& key) {
  std::ostringstream s;
  s << "could not find " << key;
  return s.str();
}
}  // namespace detail

// Writes a "WARN: " line to the diagnostic stream and throws std::out_of_range when the key
// is missing.
template <class Map>
typename Map::mapped_type& map_get(Map& m, const typename Map::key_type& key) {
  auto it = m.find(key);
  if (it == m.end()) {
    writeDiagnostic(LogLevel::Warn, __FILE__, __LINE__, "map_get", detail::notFoundMessage(key));
    throw std::out_of_range("No such element in vector");
  }
  return it->second;
}

// As map_get, but the line goes to the application's log.
template <class Map>
const typename Map::mapped_type& const_map_get(const Map& m, const typename Map::key_type& key) {
  auto it = m.find(key);
  if (it == m.end()) {
    logToToolkit(LogLevel::Warn, formatDiagnostic(LogLevel::Warn, __FILE__, __LINE__, "const_map_get",
                                                  detail::notFoundMessage(key)));
    throw std::out_of_range("No such element in vector");
  }
  return it->second;
}

}  // namespace zeriv_utils
