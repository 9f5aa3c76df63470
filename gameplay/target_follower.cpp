/*
 * Each physics step first moves the node and then turns it, each half with its own switch and
 * target. The move damps all three axes together, then lets ValidateAxisValue hold back single
 * axes before the position is set. The turn reads the position afterwards, so it aims from where
 * the node now stands. A missing target skips only its own half.
 */
#include "gameplay/target_follower.h"

#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/smooth_damp.h"
#include "engine/world.h"

void TargetFollower::Describe(engine::TypeBuilder<TargetFollower>& t) {
  t.Field<&TargetFollower::followTarget>("followTarget")
      .Field<&TargetFollower::lookTarget>("lookTarget")
      .Field<&TargetFollower::follow>("follow")
      .Field<&TargetFollower::followSmoothness>("followSmoothness")
      .Field<&TargetFollower::followOffset>("followOffset")
      .Field<&TargetFollower::followX>("followX")
      .Field<&TargetFollower::followY>("followY")
      .Field<&TargetFollower::followZ>("followZ")
      .Field<&TargetFollower::lookAtTarget>("lookAtTarget")
      .Field<&TargetFollower::lookSmoothness>("lookSmoothness")
      .Field<&TargetFollower::lookOffset>("lookOffset")
      .Field<&TargetFollower::lookX>("lookX")
      .Field<&TargetFollower::lookY>("lookY")
      .Field<&TargetFollower::lookZ>("lookZ");
}

void TargetFollower::OnCreate() { MoxBehaviour::OnCreate(); }

void TargetFollower::OnStart() { MoxBehaviour::OnStart(); }

void TargetFollower::OnPhysicsStep() {
  engine::Node& self = node();
  if (follow) {
    if (engine::Object* target = followTarget.get()) {
      engine::Vec3 current = self.position();
      engine::Vec3 goal = target->node().position() + followOffset;
      engine::Vec3 next = engine::SmoothDamp(current, goal, velocity, followSmoothness,
                                             world().time().fixedDeltaTime());
      ValidateAxisValue(next.x, current.x, followX);
      ValidateAxisValue(next.y, current.y, followY);
      ValidateAxisValue(next.z, current.z, followZ);
      self.SetPosition(next);
    } else {
      ReportMissingOnce("followTarget", followTargetReported);
    }
  }
  if (lookAtTarget) {
    if (engine::Object* target = lookTarget.get()) {
      // The offset is added along world axes and shifts the point looked at; it does not turn with
      // the target.
      engine::Vec3 direction = target->node().position() + lookOffset - self.position();
      engine::Quat facing = engine::Quat::LookRotation(direction, engine::Vec3::Up());
      // Blends from the new facing back toward the old rotation, which makes the smoothness the
      // share of the old angle that stays. With 0.9 and a still look point, 90 degrees off becomes
      // 81 after one step and 72.9 after two.
      self.SetRotation(engine::Slerp(facing, self.rotation(), lookSmoothness));
    } else {
      ReportMissingOnce("lookTarget", lookTargetReported);
    }
  }
}

// Edits one coordinate in place, measured against where the node is now, not against the goal.
// From 5, ONLY_POSITIVE turns 4.8 back into 5 and lets 5.2 through, ONLY_NEGETIVE does the
// reverse, and NONE keeps 5 either way.
void TargetFollower::ValidateAxisValue(float& t, float currentValue, AcceptedValueType acceptedValueType) {
  switch (acceptedValueType) {
    case AcceptedValueType::NONE: t = currentValue; break;
    case AcceptedValueType::ONLY_NEGETIVE:
      if (t > currentValue) t = currentValue;
      break;
    case AcceptedValueType::ONLY_POSITIVE:
      if (t < currentValue) t = currentValue;
      break;
    case AcceptedValueType::BOTH: break;
  }
}

void TargetFollower::ReportMissingOnce(const char* field, bool& reported) {
  if (reported) return;
  // The caller passes the flag that belongs to the field, so one missing target does not hide the
  // report of the other.
  reported = true;
  engine::Log::Error("TargetFollower \"" + name() + "\": " + field +
                     " holds no object (set it in the scene data); that part of the step is skipped");
}
