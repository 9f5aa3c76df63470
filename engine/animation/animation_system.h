#pragma once

#include <vector>

namespace engine {

class World;
class Animator;

// The world's animation pass: advances every enabled animator on an active object, in the
// order they were enabled. Animators join when enabled and leave when disabled; one that
// leaves during the pass (from an animation event) is skipped, one that joins starts next pass.
class AnimationSystem {
 public:
  explicit AnimationSystem(World& world);
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  void Advance(float deltaSeconds);
  int animatorCount() const { return count_; }

 private:
  friend class Animator;
  void Add(Animator& animator);
  void Remove(Animator& animator);
  void Compact();

  // Not owned: an animator leaves in OnDisable, which always comes before its destruction.
  std::vector<Animator*> animators_;
  int count_ = 0;
  bool holes_ = false;
};

}  // namespace engine
