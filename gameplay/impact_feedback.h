#pragma once

#include "engine/component.h"
#include "engine/type_registry.h"

// The moment the lighter breaks: shakes the camera and slows the game for a beat through the
// toolbox's camera service. It sits on the broken lighter, which is shown at that moment, so
// showing it is what sets it off.
class ImpactFeedback : public engine::Component {
 public:
  float shakeDuration = 0.45f;
  float shakeMagnitude = 0.35f;
  // Real seconds over which the time scale climbs back from slowMotionScale to 1.
  float slowMotionDuration = 1.0f;
  float slowMotionScale = 0.3f;

  static void Describe(engine::TypeBuilder<ImpactFeedback>& t);

 protected:
  void OnEnable() override;
};
