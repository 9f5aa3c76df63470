#pragma once

#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/ref.h"

// Scene data supplies every reference a level component works with. A missing one fails only
// the action that needs it, with a line naming the component, the step and the field.
namespace gameplay_detail {

inline void ReportMissing(const engine::Component& owner, std::string_view type, std::string_view step,
                          std::string_view field, std::string_view what) {
  engine::Log::Error(std::string(type) + " \"" + owner.name() + "\"." + std::string(step) + ": " +
                     std::string(field) + " holds no " + std::string(what) + " (set it in the scene data); skipped");
}

template <class T>
T* Required(const engine::Ref<T>& ref, const engine::Component& owner, std::string_view type, std::string_view step,
            std::string_view field, std::string_view what) {
  T* target = ref.get();
  if (target == nullptr) ReportMissing(owner, type, step, field, what);
  return target;
}

}  // namespace gameplay_detail
