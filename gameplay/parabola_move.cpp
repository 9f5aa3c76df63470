/*
 * Moves its node along an arc to a target, one flight at a time. Initialized stores the flight's
 * settings and sets it going, OnFrame places the node and ends the flight on arrival, and
 * OnAfterFrame remembers the position from which the next frame's heading is taken. The flag
 * `initialized` means that a flight is under way, so scene data alone starts none.
 */
#include "gameplay/parabola_move.h"

#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/world.h"

void ParabolaMove::Describe(engine::TypeBuilder<ParabolaMove>& t) {
  t.Field<&ParabolaMove::curve>("curve")
      .Field<&ParabolaMove::timeToReach>("timeToReach")
      .Field<&ParabolaMove::height>("height")
      .Field<&ParabolaMove::lookForwardOnMove>("lookForwardOnMove")
      .Field<&ParabolaMove::destroyOnComplete>("destroyOnComplete")
      .Field<&ParabolaMove::endPoint>("endPoint");
}

void ParabolaMove::OnCreate() {
  startPoint = node().position();
  lastPostion = startPoint;
}

void ParabolaMove::Initialized(const engine::AnimationCurve& newCurve, engine::Ref<engine::Object> newEndPoint,
                               float newHeight, float newTimeToReach, bool newLookForwardOnMove,
                               bool newDestroyOnComplete, std::function<void()> newAction) {
  curve = newCurve;
  endPoint = std::move(newEndPoint);
  height = newHeight;
  timeToReach = newTimeToReach;
  lookForwardOnMove = newLookForwardOnMove;
  destroyOnComplete = newDestroyOnComplete;
  // Starting anew during a flight replaces the earlier callback, which is then never called.
  action = std::move(newAction);
  startPoint = node().position();
  lastPostion = startPoint;
  time = 0;
  // Three keys give 0.6, so half-way through the flight the curve is read at 0.3.
  curveActualLengthInGraph = static_cast<float>(curve.length() * 2) / 10.0f;
  initialized = true;
}

void ParabolaMove::OnFrame() {
  if (!initialized) return;
  engine::Object* target = endPoint.get();
  if (target == nullptr) {
    engine::Log::Error("ParabolaMove \"" + name() +
                       "\": endPoint holds no object (set it in the scene data or pass one to Initialized); "
                       "the flight is dropped");
    // The callback is not called for a dropped flight.
    initialized = false;
    return;
  }
  // Scaled time, so the flight stands still while the time scale is 0.
  time += world().time().deltaTime();
  // A flight time of 0 or less never gets under way.
  float t = timeToReach > 0 ? engine::Clamp01(time / timeToReach) : 0.0f;
  engine::Node& self = node();
  engine::Vec3 end = target->node().position();
  // The start is fixed and the end is current, so a moving target bends the path and t = 1 still
  // falls on its latest position, plus the curve's lift.
  engine::Vec3 position = engine::Lerp(startPoint, end, t) +
                          engine::Vec3{0, height * curve.Evaluate(t * curveActualLengthInGraph), 0};
  self.SetPosition(position);
  if (lookForwardOnMove) {
    // Only the heading turns; the tilt of the object stays.
    engine::Quat facing = engine::Quat::LookRotation(position - lastPostion, engine::Vec3::Up());
    engine::Quat current = self.rotation();
    // Mixing parts of two rotations does not give a unit quaternion, hence the normalising.
    self.SetRotation(engine::Quat{current.x, facing.y, current.z, facing.w}.Normalized());
  }
  if (t >= 1.0f) {
    initialized = false;
    // Taken out first: the callback may start the next flight.
    std::function<void()> arrived = std::move(action);
    action = nullptr;
    if (arrived) arrived();
    // If the callback has started another flight, `initialized` is true again and the component
    // must stay to fly it.
    if (destroyOnComplete && !initialized) Destroy();
  }
}

// Runs between flights too; Initialized sets the position afresh, so a new flight does not depend
// on it.
void ParabolaMove::OnAfterFrame() { lastPostion = node().position(); }
