#pragma once

#include <functional>

#include "engine/animation/animation_curve.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"

// Flies its object from where it stands to a target along an arc: the straight line to the
// target, lifted by `height` times a curve, in `timeToReach` seconds. The target is read anew
// each frame, so a moving target is met.
class ParabolaMove : public engine::Component {
 public:
  // Scene data (and Initialized). Node fields hold the object whose node is meant.
  // Height profile of the arc: 0 at both ends, 1 half-way.
  engine::AnimationCurve curve{{{0, 0, 0, 90}, {0.5f, 1, 0, 0}, {1, 0, 90, 0}}};
  float timeToReach = 1;
  // World units by which a curve value of 1 lifts the object.
  float height = 3;
  bool lookForwardOnMove = false;
  // Removes this component once the flight has arrived.
  bool destroyOnComplete = false;
  engine::Ref<engine::Object> endPoint;

  static void Describe(engine::TypeBuilder<ParabolaMove>& t);

  // Starts a flight from the object's current world position; `action` (may be empty) is
  // called once, in the frame of arrival.
  void Initialized(const engine::AnimationCurve& curve, engine::Ref<engine::Object> endPoint, float height,
                   float timeToReach, bool lookForwardOnMove, bool destroyOnComplete, std::function<void()> action);

  bool isFlying() const { return initialized; }

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnAfterFrame() override;

 private:
  engine::Vec3 startPoint;
  engine::Vec3 lastPostion;
  float time = 0;
  [[maybe_unused]] float gap = 0.25f;
  // The curve time reached at arrival: 0.2 per key, not the time of the curve's last key.
  float curveActualLengthInGraph = 0;
  bool initialized = false;
  std::function<void()> action;
};
