#pragma once

#include "engine/component.h"
#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/ref.h"
#include "engine/type_registry.h"

// Sits on a bomb model: while the lighter is within `reach` before the bomb, its warning (a
// pulsing ring on the track with its beep) is shown; once the lighter has passed, or the bomb
// has gone off, it goes. The scene's BombWarningWatch tells it where the lighter is, only while
// the lighter is near, so a track of thousands of bombs costs a few a frame.
class BombWarning : public engine::Component {
 public:
  // Scene data.
  engine::Ref<engine::Object> warning;
  float reach = 9.0f;

  static void Describe(engine::TypeBuilder<BombWarning>& t);

  // Whether a bomb at bombZ warns a lighter at lighterZ.
  static bool InReach(float bombZ, float lighterZ, float reach);
  // Whether a lighter at lighterZ has left a bomb at bombZ behind for good.
  static bool Passed(float bombZ, float lighterZ) { return bombZ - lighterZ <= PASSED; }

  // Shows or hides the warning for a lighter at lighterZ.
  void Follow(float lighterZ);

 private:
  static constexpr float PASSED = -0.5f;
  // The pickup's trigger: the lighter switches it off once the flame has set the bomb off.
  engine::Ref<engine::Collider> trigger_;
  bool lookedUp_ = false;
};
