#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/object.h"

namespace engine {

class World;
class TypeInfo;

// What copying a set of objects takes, worked out once: the objects in copy order (parents
// first) with their parents' places, the components to make and their types, and where each
// original sits. A copy then makes its objects and components in that order and maps
// references through the plan, with no lookup by type and no table of its own.
//
// What a copy duplicates is each component's field values. The data behind them that does
// not change after load (meshes, textures, shared materials, animator controllers with their
// curves, audio clips) is held by shared pointers to const, so every copy points at the one
// the template holds; what a copy may change (its own material, parameters, an effect's
// settings) is its own from the start.
//
// A plan points at its originals: it is valid while they live and are not changed (a
// template's prototype), or for one copy made at once (a live tree).
class CopyPlan {
 public:
  // The objects in their order; each one's parent is listed before it or is outside the list
  // (and then the copy has none).
  static CopyPlan OfObjects(const std::vector<std::unique_ptr<Object>>& originals);
  // An object and its descendants, depth first in child order, leaving out what is being
  // destroyed.
  static CopyPlan OfTree(const Object& root);

  // The copies in plan order, not yet in the world. References inside the originals point to
  // the copies; references outside keep their targets.
  std::vector<std::unique_ptr<Object>> Copy(World& world) const;

 private:
  static constexpr std::uint32_t NO_PARENT = UINT32_MAX;

  struct PlannedObject {
    const Object* original;
    std::uint32_t parent;  // index of the parent's entry, or NO_PARENT
    std::uint32_t firstComponent;
    std::uint32_t componentCount;
  };
  struct PlannedComponent {
    const Component* original;
    const TypeInfo* type;  // null: not registered, so not copied
  };

  class Remap;

  void Add(const Object& original, std::uint32_t parent);

  std::vector<PlannedObject> objects_;
  std::vector<PlannedComponent> components_;
  std::unordered_map<const Object*, std::uint32_t> objectIndex_;
  std::unordered_map<const Component*, std::uint32_t> componentIndex_;
};

}  // namespace engine
