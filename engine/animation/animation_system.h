#pragma once

#include <cstddef>
#include <cstdint>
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
  // Animators with nothing to do until a parameter or the controller changes: skipped by the
  // pass, in their place, until woken.
  int restingCount() const { return resting_; }

 private:
  friend class Animator;
  void Add(Animator& animator);
  void Remove(Animator& animator);
  void Compact();
  void Rest(Animator& animator);
  // Wakes a resting animator; returns the game seconds of the passes it rested through.
  double Rouse(Animator& animator);
  double RestedSeconds(const Animator& animator) const;

  // Not owned: an animator leaves in OnDisable, which always comes before its destruction.
  std::vector<Animator*> animators_;
  // Beside the list, so that the pass reads one byte for a resting animator, not the animator.
  std::vector<std::uint8_t> restingSlots_;
  int count_ = 0;
  int resting_ = 0;
  bool holes_ = false;
  double elapsed_ = 0;       // game seconds of the passes that finished
  bool advancing_ = false;
  std::size_t position_ = 0;  // the slot the pass is at
  float passSeconds_ = 0;
};

}  // namespace engine
