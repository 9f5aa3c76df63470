#pragma once

#include <span>
#include <string>

#include "engine/type_registry.h"

namespace engine {

// Reads an enumeration written either as one of `names` or as its index; the error lists both.
Result<void> ReadEnumByName(int& out, const FieldReader& value, std::span<const char* const> names);

}  // namespace engine
