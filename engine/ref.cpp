/*
 * Hands out handle slots, reusing the most recently freed index first and growing the table only
 * when none is free.
 */
#include "engine/ref.h"

namespace engine::detail {

HandleTable::Id HandleTable::Allocate() {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[index].alive = true;
  return {index, slots_[index].generation};
}

void HandleTable::Release(Id id) {
  // A stale or repeated id stops here, so an index never enters the free list twice.
  if (!IsAlive(id)) return;
  HandleSlot& slot = slots_[id.index];
  slot.alive = false;
  ++slot.generation;
  free_.push_back(id.index);
}

}  // namespace engine::detail
