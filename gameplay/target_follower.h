#pragma once

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/constant_manager.h"
#include "framework/mox_behaviour.h"

// Follows a target with critically damped smoothing, axis by axis within per-axis limits, and
// turns toward a look target. Acts in the physics step so that it moves in step with what it
// follows.
class TargetFollower : public MoxBehaviour {
 public:
  // Scene data. Node fields hold the object whose node is meant.
  engine::Ref<engine::Object> followTarget;
  engine::Ref<engine::Object> lookTarget;

  // Follow Properties
  bool follow = false;
  // Smoothing time of the follow, in seconds.
  float followSmoothness = 0;
  engine::Vec3 followOffset;
  AcceptedValueType followX = AcceptedValueType::BOTH;
  AcceptedValueType followY = AcceptedValueType::BOTH;
  AcceptedValueType followZ = AcceptedValueType::BOTH;

  // Look Properties
  bool lookAtTarget = false;
  // How much of the old rotation survives each step: 0 faces the look point at once, 1 never turns.
  float lookSmoothness = 0;
  engine::Vec3 lookOffset;
  // Not read: looking always turns freely.
  AcceptedValueType lookX = AcceptedValueType::BOTH;
  AcceptedValueType lookY = AcceptedValueType::BOTH;
  AcceptedValueType lookZ = AcceptedValueType::BOTH;

  static void Describe(engine::TypeBuilder<TargetFollower>& t);

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnPhysicsStep() override;

 private:
  // Replaces t by currentValue when the axis does not accept the move from currentValue to t.
  static void ValidateAxisValue(float& t, float currentValue, AcceptedValueType acceptedValueType);
  // A missing target is a fault of the scene; said once per field, not every step.
  void ReportMissingOnce(const char* field, bool& reported);

  // The follow's velocity state, carried from step to step.
  engine::Vec3 velocity;
  bool followTargetReported = false;
  bool lookTargetReported = false;
};
