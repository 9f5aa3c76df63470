#pragma once

namespace engine {

class World;
class Input;

// Placeholder until the system is written.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(World& world) : world_(world) {}
  void Step(float stepSeconds);

 private:
  [[maybe_unused]] World& world_;
};

}  // namespace engine
