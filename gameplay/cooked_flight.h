#pragma once

#include "engine/routine.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// Cooked food leaves the track: on a food model, "Fly" (its cooked clip calls it) sends the
// model in an arc into the play screen's food counter, where it is gone. The clip itself
// shrinks it on the way; the lighter never drives through what it cooked.
class CookedFlight : public MoxBehaviour {
 public:
  // Scene data.
  float duration = 0.55f;  // seconds of game time
  float arcHeight = 0.3f;  // how far above the straight line the middle of the flight goes
  // Distance in front of the camera at which the food reaches the counter.
  float counterDepth = 9.0f;

  static void Describe(engine::TypeBuilder<CookedFlight>& t);

  // Once per model; a second call while it flies does nothing.
  void Fly();
  bool flying() const { return flying_; }

 private:
  engine::Routine Flight();
  // Where the food counter is on the screen, as a point counterDepth in front of the camera;
  // straight up from `from` when there is no counter or no camera.
  engine::Vec3 CounterPoint(engine::Vec3 from) const;

  bool flying_ = false;
};
