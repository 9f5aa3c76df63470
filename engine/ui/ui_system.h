#pragma once

namespace engine {

class World;
class Input;

// Placeholder until the system is written.
class UiSystem {
 public:
  explicit UiSystem(World& world) : world_(world) {}
  void ProcessInput(const Input& input);

 private:
  [[maybe_unused]] World& world_;
};

}  // namespace engine
