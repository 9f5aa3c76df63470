#include "engine/animation/animation_system.h"

#include "engine/animation/animator.h"
#include "engine/object.h"

namespace engine {

AnimationSystem::AnimationSystem(World&) {}

void AnimationSystem::Add(Animator& animator) {
  if (animator.systemSlot_ >= 0) return;
  animator.systemSlot_ = static_cast<int>(animators_.size());
  animators_.push_back(&animator);
  ++count_;
}

void AnimationSystem::Remove(Animator& animator) {
  if (animator.systemSlot_ < 0) return;
  // Only the slot is cleared, so a pass in progress keeps its place; the list closes up later.
  animators_[static_cast<std::size_t>(animator.systemSlot_)] = nullptr;
  animator.systemSlot_ = -1;
  holes_ = true;
  --count_;
}

void AnimationSystem::Compact() {
  if (!holes_) return;
  holes_ = false;
  std::size_t kept = 0;
  for (Animator* animator : animators_) {
    if (animator == nullptr) continue;
    animator->systemSlot_ = static_cast<int>(kept);
    animators_[kept++] = animator;
  }
  animators_.resize(kept);
}

void AnimationSystem::Advance(float deltaSeconds) {
  Compact();
  // Animators enabled during the pass are appended and wait for the next one.
  const std::size_t count = animators_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Animator* animator = animators_[i];
    if (animator == nullptr || animator->isDestroying() || animator->object().isDestroying()) continue;
    animator->Advance(deltaSeconds);
  }
}

}  // namespace engine
