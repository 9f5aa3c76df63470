#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/type_registry.h"

namespace engine {
class World;
}

// The food cooked in the levels won since the game started: on an object of its own that
// outlives the level scenes, so each level's tally adds to it. Nothing stores it.
class CookedThisRun : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<CookedThisRun>&) {}

  // The world's one, made (and kept alive) on first use.
  static CookedThisRun& Of(engine::World& world);

  std::int32_t total() const { return total_; }
  void Add(std::int32_t cooked);

 private:
  std::int32_t total_ = 0;
};
