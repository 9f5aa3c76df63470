#pragma once

#include <string_view>

#include "engine/type_registry.h"

namespace test_support {

// Registers a component type that a test or tool defines, under `name`, the first time it is
// called. A test's own types are registered by this call from its fixture, as a layer's types
// are by its layer's registration call.
template <class T>
void RegisterOnce(std::string_view name) {
  [[maybe_unused]] static const bool registered = engine::TypeRegistry::Register<T>(name);
}

}  // namespace test_support
