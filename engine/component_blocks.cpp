/*
 * Hands out memory for components from one pool per class. Allocate takes a freed slot first, then
 * the next unused slot of the newest chunk, then a new chunk. Make constructs in the slot and
 * adopts the result, whose deleter later leads back to Destroy. The live count of a pool decides
 * when its chunks are freed, so each slot handed out must come back exactly once, through Release
 * or Destroy.
 */
#include "engine/component_blocks.h"

#include <algorithm>
#include <new>
#include <string>

#include "engine/log.h"

namespace engine {

ComponentBlocks::~ComponentBlocks() {
  for (Pool& pool : pools_) {
    if (pool.live == 0) {
      FreeChunks(pool);
      continue;
    }
    // Something still holds components of this world (an object kept past it): their memory
    // stays rather than be freed under them.
    Log::Error("ComponentBlocks: " + std::to_string(pool.live) +
               " components outlive their world; their blocks are not freed");
  }
}

ComponentBlocks::Pool& ComponentBlocks::PoolOf(const ComponentClass& componentClass) {
  // Growing the vector moves the pools, so a Pool reference must not be held across a call that
  // may add a class.
  if (componentClass.id >= pools_.size()) pools_.resize(componentClass.id + std::size_t{1});
  Pool& pool = pools_[componentClass.id];
  if (pool.stride == 0) {
    pool.align = std::max<std::size_t>(componentClass.align, alignof(std::max_align_t));
    pool.stride = componentClass.size;  // a multiple of the class's alignment
  }
  return pool;
}

void* ComponentBlocks::Allocate(const ComponentClass& componentClass) {
  Pool& pool = PoolOf(componentClass);
  ++pool.live;
  if (!pool.freeSlots.empty()) {
    void* slot = pool.freeSlots.back();
    pool.freeSlots.pop_back();
    return slot;
  }
  if (pool.chunks.empty() || pool.usedInLast == pool.chunks.back().capacity) {
    // A stride of 200 bytes gives a first chunk of 8 slots (20 would fit) and a cap of 163, so
    // chunks hold 8, 16, 32, 64, 128, then 163. A stride of 5000 gives 1, 2, 4, then 6.
    const std::size_t cap = std::max<std::size_t>(1, CHUNK_BYTES_CAP / pool.stride);
    const std::size_t first = std::clamp<std::size_t>(FIRST_CHUNK_BYTES / pool.stride, 1, FIRST_CHUNK_SLOTS);
    const std::size_t capacity = pool.chunks.empty() ? first : std::min(pool.chunks.back().capacity * 2, cap);
    void* memory = nullptr;
    try {
      memory = ::operator new(capacity * pool.stride, std::align_val_t{pool.align});
      pool.chunks.push_back({static_cast<std::byte*>(memory), capacity});
    } catch (...) {
      // Reached with memory set when push_back threw: the chunk is not in the list yet, so nothing
      // else would free it.
      if (memory != nullptr) ::operator delete(memory, std::align_val_t{pool.align});
      --pool.live;
      throw;
    }
    pool.usedInLast = 0;
  }
  Chunk& last = pool.chunks.back();
  return last.memory + pool.stride * pool.usedInLast++;
}

void ComponentBlocks::Release(const ComponentClass& componentClass, void* slot) {
  Pool& pool = pools_[componentClass.id];
  pool.freeSlots.push_back(slot);
  if (--pool.live == 0) FreeChunks(pool);
}

void ComponentBlocks::Adopt(Component& component, const ComponentClass& componentClass, World& world) {
  component.classId_ = componentClass.id;
  component.world_ = &world;
}

ComponentPtr ComponentBlocks::Make(const ComponentClass& componentClass, World& world) {
  void* slot = Allocate(componentClass);
  Component* made = nullptr;
  try {
    made = componentClass.construct(slot);
  } catch (...) {
    Release(componentClass, slot);
    throw;
  }
  // Must come before the ComponentPtr: its deleter reads the class id and world set here to find
  // the slot's pool.
  Adopt(*made, componentClass, world);
  return ComponentPtr(made);
}

void ComponentBlocks::Destroy(Component& component) {
  // The id and the slot are read before the destructor ends the object's life. The cast to void*
  // yields the start of the whole object, which differs from the Component address when that base
  // is not first.
  const std::uint16_t id = component.classId_;
  void* slot = dynamic_cast<void*>(&component);
  component.~Component();
  Pool& pool = pools_[id];
  pool.freeSlots.push_back(slot);
  if (--pool.live == 0) FreeChunks(pool);
}

void ComponentBlocks::FreeChunks(Pool& pool) {
  for (const Chunk& chunk : pool.chunks) ::operator delete(chunk.memory, std::align_val_t{pool.align});
  pool.chunks.clear();
  pool.freeSlots.clear();
  pool.usedInLast = 0;
}

std::size_t ComponentBlocks::liveCount(const ComponentClass& componentClass) const {
  return componentClass.id < pools_.size() ? pools_[componentClass.id].live : 0;
}

std::size_t ComponentBlocks::chunkCount(const ComponentClass& componentClass) const {
  return componentClass.id < pools_.size() ? pools_[componentClass.id].chunks.size() : 0;
}

}  // namespace engine
