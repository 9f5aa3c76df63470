/*
 * Runs timed position and scale changes on nodes out of a pool of slots. MoveTo and ScaleTo feed
 * Start, which fills a slot and returns its index and generation as the handle; Advance moves the
 * running tweens on and calls End when one finishes or its object is gone. End changes the
 * generation, so old handles no longer match once the slot is reused.
 */
#include "engine/tween/tween_system.h"

#include "engine/node.h"
#include "engine/object.h"

namespace engine {

TweenSystem::TweenSystem(World&) {}

TweenHandle TweenSystem::MoveTo(Node& node, Vec3 worldTarget, float duration, Ease ease,
                                std::function<void()> onComplete) {
  return Start(node, Property::WorldPosition, node.position(), worldTarget, duration, ease, std::move(onComplete));
}

TweenHandle TweenSystem::ScaleTo(Node& node, Vec3 localScaleTarget, float duration, Ease ease,
                                 std::function<void()> onComplete) {
  return Start(node, Property::LocalScale, node.localScale(), localScaleTarget, duration, ease, std::move(onComplete));
}

TweenHandle TweenSystem::Start(Node& node, Property property, Vec3 from, Vec3 to, float duration, Ease ease,
                               std::function<void()> onComplete) {
  std::size_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = tweens_.size();
    tweens_.emplace_back();
  }
  Tween& tween = tweens_[index];
  tween.object = Ref<Object>(&node.object());
  tween.property = property;
  tween.from = from;
  tween.to = to;
  tween.duration = duration > 0 ? duration : 0;  // NaN too
  tween.elapsed = 0;
  tween.ease = ease;
  tween.onComplete = std::move(onComplete);
  tween.bornInPass = pass_;
  tween.alive = true;
  ++activeCount_;
  return {static_cast<std::uint32_t>(index), tween.generation};
}

// The slot must be alive: a second call would put it in freeSlots_ twice and give one slot to two
// tweens.
void TweenSystem::End(std::size_t index) {
  Tween& tween = tweens_[index];
  tween.alive = false;
  ++tween.generation;
  if (tween.generation == 0) tween.generation = 1;  // 0 marks an empty handle
  tween.object.Reset();
  tween.onComplete = nullptr;
  freeSlots_.push_back(static_cast<std::uint32_t>(index));
  --activeCount_;
}

bool TweenSystem::IsActive(TweenHandle handle) const {
  return handle.generation != 0 && handle.index < tweens_.size() && tweens_[handle.index].alive &&
         tweens_[handle.index].generation == handle.generation;
}

void TweenSystem::Kill(TweenHandle handle) {
  if (IsActive(handle)) End(handle.index);
}

void TweenSystem::Advance(float deltaSeconds) {
  ++pass_;  // tweens created during this pass carry this number and wait for the next one
  // Slots appended by completions lie past this count; a reused slot below it is skipped through
  // bornInPass.
  const std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Re-read every time: a completion may have added tweens and moved the list.
    Tween& tween = tweens_[i];
    if (!tween.alive || tween.bornInPass == pass_) continue;
    Object* object = tween.object.get();
    if (object == nullptr || object->isDestroying()) {
      End(i);
      continue;
    }
    tween.elapsed += deltaSeconds;
    // Negated so that a NaN elapsed time also ends the tween.
    const bool done = !(tween.elapsed < tween.duration);
    // The end value is the target itself, not an interpolation that may miss it by rounding.
    const Vec3 value = done ? tween.to : Lerp(tween.from, tween.to, ApplyEase(tween.ease, tween.elapsed / tween.duration));
    Node& node = object->node();
    switch (tween.property) {
      case Property::WorldPosition: node.SetPosition(value); break;
      case Property::LocalScale: node.SetLocalScale(value); break;
    }
    if (!done) continue;
    // Move the callback out and free the slot first: the callback may start a tween that takes
    // this slot or reallocates tweens_, which leaves `tween` dangling.
    std::function<void()> onComplete = std::move(tween.onComplete);
    End(i);
    if (onComplete) onComplete();
  }
  // The first pass runs as 1, so a tween started by its completion carries 1 and waits; one
  // started afterwards carries 2 and advances in pass 3.
  ++pass_;
}

}  // namespace engine
