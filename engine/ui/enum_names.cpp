/*
 * Turns a scene value into an index into the caller's names, accepting an exact name or its
 * position as a number, and leaves `out` untouched on failure.
 */
#include "engine/ui/enum_names.h"

#include <cstdio>

namespace engine {

Result<void> ReadEnumByName(int& out, const FieldReader& value, std::span<const char* const> names) {
  std::string accepted = "expected ";
  for (std::size_t i = 0; i < names.size(); ++i) accepted += (i > 0 ? ", \"" : "\"") + std::string(names[i]) + "\"";
  accepted += " or a number from 0 to " + std::to_string(names.size() - 1);
  if (auto text = value.Text()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (*text == names[i]) {
        out = static_cast<int>(i);
        return {};
      }
    }
    return Error{accepted + ", got \"" + *text + "\""};
  }
  if (auto number = value.Number()) {
    // Comparing with each index instead of casting refuses fractions, negatives and numbers past
    // the end: with three names, 2 gives 2, while 1.5 and 3 reach the error.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (*number == static_cast<double>(i)) {
        out = static_cast<int>(i);
        return {};
      }
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", *number);
    return Error{accepted + ", got " + shown};
  }
  return Error{accepted + ", got " + value.Kind()};
}

}  // namespace engine
