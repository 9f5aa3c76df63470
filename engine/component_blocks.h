#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/component_class.h"

namespace engine {

class World;

// A world's components, stored by class: the instances of each class live side by side in
// chunks of fixed capacity that never move, so an address (and a Ref) stays valid until the
// component is destroyed, and a pass over a hook walks one class's instances through memory
// in order. A chunk's capacity doubles from the class's previous one up to a size cap; the
// slots of destroyed components are reused, and a class's chunks are given back when its
// last instance goes.
class ComponentBlocks {
 public:
  // A class's first chunk: up to 8 slots in about 4 KiB (one slot for a larger class), so that
  // classes with one or two instances a world cost little more than the heap would.
  static constexpr std::size_t FIRST_CHUNK_SLOTS = 8;
  static constexpr std::size_t FIRST_CHUNK_BYTES = 4 * 1024;
  static constexpr std::size_t CHUNK_BYTES_CAP = 32 * 1024;

  ComponentBlocks() = default;
  ~ComponentBlocks();
  ComponentBlocks(const ComponentBlocks&) = delete;
  ComponentBlocks& operator=(const ComponentBlocks&) = delete;

  // Room for one instance of the class. The caller constructs it there, then calls Adopt, or
  // gives the room back with Release when the construction failed.
  void* Allocate(const ComponentClass& componentClass);
  void Release(const ComponentClass& componentClass, void* slot);
  // A component just constructed in a slot of this world's blocks.
  void Adopt(Component& component, const ComponentClass& componentClass, World& world);
  // A default-constructed instance of the class in a slot (the class must have `construct`).
  ComponentPtr Make(const ComponentClass& componentClass, World& world);
  // Runs the component's destructor and frees its slot.
  void Destroy(Component& component);

  // Components of the class alive in these blocks, and the chunks holding them.
  std::size_t liveCount(const ComponentClass& componentClass) const;
  std::size_t chunkCount(const ComponentClass& componentClass) const;

 private:
  struct Chunk {
    std::byte* memory;
    std::size_t capacity;
  };
  struct Pool {
    std::size_t stride = 0;
    std::size_t align = 0;
    std::vector<Chunk> chunks;
    std::size_t usedInLast = 0;  // slots handed out from the newest chunk
    std::vector<void*> freeSlots;
    std::size_t live = 0;
  };

  Pool& PoolOf(const ComponentClass& componentClass);
  static void FreeChunks(Pool& pool);

  std::vector<Pool> pools_;  // by class id
};

}  // namespace engine
