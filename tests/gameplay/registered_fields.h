#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/type_registry.h"

namespace gameplay_testing {

// The scene-data field names a registered component type publishes, in order; empty when the
// type is not registered.
inline std::vector<std::string> RegisteredFields(std::string_view typeName) {
  std::vector<std::string> names;
  if (const engine::TypeInfo* type = engine::TypeRegistry::Find(typeName)) {
    for (const engine::FieldInfo& field : type->fields()) names.push_back(field.name);
  }
  return names;
}

}  // namespace gameplay_testing
