#pragma once

namespace engine {

class World;
class Input;

// Placeholder until the system is written.
class TweenSystem {
 public:
  explicit TweenSystem(World& world) : world_(world) {}
  void Advance(float deltaSeconds);

 private:
  [[maybe_unused]] World& world_;
};

}  // namespace engine
