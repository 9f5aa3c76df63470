#pragma once

namespace engine {

class World;
class Input;

// Placeholder until the system is written.
class AnimationSystem {
 public:
  explicit AnimationSystem(World& world) : world_(world) {}
  void Advance(float deltaSeconds);

 private:
  [[maybe_unused]] World& world_;
};

}  // namespace engine
