#pragma once

namespace engine {

class World;
class Input;

// Placeholder until the system is written.
class AudioSystem {
 public:
  explicit AudioSystem(World& world) : world_(world) {}
  void Advance(float deltaSeconds);
  void SetPaused(bool paused);

 private:
  [[maybe_unused]] World& world_;
};

}  // namespace engine
