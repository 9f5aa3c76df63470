/*
 * Hands out class ids from 1 upward under a lock; once 4095 are taken, further classes get 0.
 */
#include "engine/component_class.h"

#include <mutex>

namespace engine {

std::uint16_t detail::EnrolComponentClass(ComponentClass& componentClass) {
  static std::mutex mutex;
  static std::uint16_t next = 1;
  std::lock_guard lock(mutex);
  if (next >= MAX_COMPONENT_CLASSES) return componentClass.id = 0;
  componentClass.id = next++;
  componentClasses[componentClass.id] = &componentClass;
  return componentClass.id;
}

}  // namespace engine
