#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/asset_cache.h"
#include "engine/component.h"
#include "engine/type_registry.h"

namespace engine::test_support {

// Reads one field as the scene reader reads it: by name, from a JSON value; returns the error
// text, empty on success. References to objects and components are not resolved here.
inline std::string ReadField(Component& component, const char* field, const nlohmann::json& value,
                             AssetCache& assets) {
  class Reading : public LoadContext {
   public:
    explicit Reading(AssetCache& cache) : cache_(cache) {}
    Result<Object*> ResolveObject(const FieldReader&) override { return Error{"no objects here"}; }
    Result<Component*> ResolveComponent(const FieldReader&) override {
      return Error{"no components here"};
    }
    AssetCache& assets() override { return cache_; }

   private:
    AssetCache& cache_;
  };
  const FieldInfo* info = component.type() ? component.type()->FindField(field) : nullptr;
  if (info == nullptr) return std::string("no field ") + field;
  Reading context(assets);
  return info->read(component, FieldReader(&value), context).error();
}

}  // namespace engine::test_support
