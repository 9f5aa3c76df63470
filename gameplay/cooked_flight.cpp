/*
 * Moves a food model along an arc to the food counter on the screen, then deactivates it. Fly
 * starts the routine, which each frame asks CounterPoint for the target and blends towards it from
 * the fixed starting point.
 */
#include "gameplay/cooked_flight.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "gameplay/run_tally.h"

void CookedFlight::Describe(engine::TypeBuilder<CookedFlight>& t) {
  t.Field<&CookedFlight::duration>("duration")
      .Field<&CookedFlight::arcHeight>("arcHeight")
      .Field<&CookedFlight::counterDepth>("counterDepth")
      .Method<&CookedFlight::Fly>("Fly");
}

void CookedFlight::Fly() {
  // The flag is not cleared when the flight ends, so a later call does nothing either.
  if (flying_) return;
  flying_ = true;
  StartRoutine(Flight());
}

engine::Vec3 CookedFlight::CounterPoint(engine::Vec3 from) const {
  const engine::Camera* camera = engine::Camera::main(world());
  const RunTally* tally = world().FindComponent<RunTally>();
  const engine::UiLabel* counter = tally != nullptr ? tally->counterText.get() : nullptr;
  if (camera == nullptr || counter == nullptr) return from + engine::Vec3{0, 3, 0};
  const engine::Vec2 at = counter->ScreenRect().center();
  return camera->ScreenToWorldPoint({at.x, at.y, counterDepth});
}

engine::Routine CookedFlight::Flight() {
  engine::Node& self = node();
  const engine::Vec3 from = self.position();
  // The floor keeps the division by length below valid for a zero or negative duration.
  const float length = std::max(duration, 0.05f);
  float elapsed = 0;
  while (elapsed < length) {
    co_await engine::NextFrame{};
    elapsed += world().time().deltaTime();
    const float t = std::min(1.0f, elapsed / length);
    // Off the track at once, ahead of the lighter, then gliding into the counter; the counter
    // moves with the camera, so it is looked up every frame.
    const float along = t * (2.0f - t);
    // A parabola that is 0 at both ends and arcHeight at t = 0.5, where `along` has already
    // reached 0.75.
    const float lift = arcHeight * 4.0f * t * (1.0f - t);
    self.SetPosition(engine::Lerp(from, CounterPoint(from), along) + engine::Vec3{0, lift, 0});
  }
  // t is capped at 1, so the last position set was the counter itself.
  object().SetActive(false);
}

ENGINE_REGISTER_COMPONENT(CookedFlight);
