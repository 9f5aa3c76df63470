#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/tween/easing.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace engine {

class World;
class Node;
class Object;

// Names one tween; stays safe to use after the tween has ended (it then reads as inactive).
struct TweenHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: no tween
};

// Moves and scales nodes towards a target over a duration, advanced by the world's tween pass
// with the scaled frame time.
//
// - The start value is read when the tween is created; the tween reaches its target exactly
//   after `duration` seconds and then calls `onComplete` once. A duration of 0 or less jumps
//   to the target at the next advance.
// - A tween whose node's object is destroyed (or marked for destruction) ends silently: no
//   callback, no further writes.
// - Tweens started during the pass (from a completion) first advance in the next pass.
// - Several tweens on the same property of a node all write; the last started wins each frame.
class TweenSystem {
 public:
  explicit TweenSystem(World& world);
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  TweenHandle MoveTo(Node& node, Vec3 worldTarget, float duration, Ease ease = Ease::Linear,
                     std::function<void()> onComplete = {});
  TweenHandle ScaleTo(Node& node, Vec3 localScaleTarget, float duration, Ease ease = Ease::Linear,
                      std::function<void()> onComplete = {});

  // Ends a tween where it is, without its callback. Ended or unknown handles are ignored.
  void Kill(TweenHandle handle);
  bool IsActive(TweenHandle handle) const;
  int activeCount() const { return activeCount_; }

  void Advance(float deltaSeconds);

 private:
  enum class Property { WorldPosition, LocalScale };
  struct Tween {
    Ref<Object> object;
    Property property = Property::WorldPosition;
    Vec3 from;
    Vec3 to;
    float duration = 0;
    float elapsed = 0;
    Ease ease = Ease::Linear;
    std::function<void()> onComplete;
    std::uint32_t generation = 1;
    std::uint64_t bornInPass = 0;
    bool alive = false;
  };

  TweenHandle Start(Node& node, Property property, Vec3 from, Vec3 to, float duration, Ease ease,
                    std::function<void()> onComplete);
  void End(std::size_t index);

  std::vector<Tween> tweens_;  // slots; ended ones are reused
  std::vector<std::uint32_t> freeSlots_;
  std::uint64_t pass_ = 0;     // counts passes; odd while one is running
  int activeCount_ = 0;
};

}  // namespace engine
