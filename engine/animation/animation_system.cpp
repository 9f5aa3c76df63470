#include "engine/animation/animation_system.h"

#include "engine/animation/animator.h"
#include "engine/object.h"

namespace engine {

AnimationSystem::AnimationSystem(World&) {}

void AnimationSystem::Add(Animator& animator) {
  if (animator.systemSlot_ >= 0) return;
  animator.systemSlot_ = static_cast<int>(animators_.size());
  animators_.push_back(&animator);
  restingSlots_.push_back(0);
  ++count_;
}

void AnimationSystem::Remove(Animator& animator) {
  if (animator.systemSlot_ < 0) return;
  // Only the slot is cleared, so a pass in progress keeps its place; the list closes up later.
  auto slot = static_cast<std::size_t>(animator.systemSlot_);
  if (restingSlots_[slot] != 0) --resting_;
  animators_[slot] = nullptr;
  restingSlots_[slot] = 0;
  animator.systemSlot_ = -1;
  holes_ = true;
  --count_;
}

void AnimationSystem::Compact() {
  if (!holes_) return;
  holes_ = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < animators_.size(); ++i) {
    Animator* animator = animators_[i];
    if (animator == nullptr) continue;
    animator->systemSlot_ = static_cast<int>(kept);
    restingSlots_[kept] = restingSlots_[i];
    animators_[kept++] = animator;
  }
  animators_.resize(kept);
  restingSlots_.resize(kept);
}

void AnimationSystem::Rest(Animator& animator) {
  if (animator.systemSlot_ < 0) return;
  auto slot = static_cast<std::size_t>(animator.systemSlot_);
  if (restingSlots_[slot] != 0) return;
  restingSlots_[slot] = 1;
  ++resting_;
  // It was advanced in this pass already.
  animator.restingSince_ = elapsed_ + (advancing_ ? passSeconds_ : 0);
}

double AnimationSystem::RestedSeconds(const Animator& animator) const {
  if (animator.systemSlot_ < 0 || restingSlots_[static_cast<std::size_t>(animator.systemSlot_)] == 0) return 0;
  // A pass that went past its slot would have advanced it too.
  bool passed = advancing_ && static_cast<std::size_t>(animator.systemSlot_) < position_;
  return elapsed_ + (passed ? passSeconds_ : 0) - animator.restingSince_;
}

double AnimationSystem::Rouse(Animator& animator) {
  double rested = RestedSeconds(animator);
  if (animator.systemSlot_ >= 0 && restingSlots_[static_cast<std::size_t>(animator.systemSlot_)] != 0) {
    restingSlots_[static_cast<std::size_t>(animator.systemSlot_)] = 0;
    --resting_;
  }
  return rested;
}

void AnimationSystem::Advance(float deltaSeconds) {
  Compact();
  // Animators enabled during the pass are appended and wait for the next one; one woken
  // during the pass is advanced in it when the pass has not reached its slot yet.
  const std::size_t count = animators_.size();
  advancing_ = true;
  passSeconds_ = deltaSeconds;
  for (position_ = 0; position_ < count; ++position_) {
    if (restingSlots_[position_] != 0) continue;
    Animator* animator = animators_[position_];
    if (animator == nullptr || animator->isDestroying() || animator->object().isDestroying()) continue;
    animator->Advance(deltaSeconds);
  }
  advancing_ = false;
  elapsed_ += deltaSeconds;
}

}  // namespace engine
