#pragma once

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/component.h"
#include "engine/physics/collider.h"

// Sits on a bomb model: while the lighter is within `reach` before the bomb, the warning (a
// pulsing ring on the track with its beep) is shown; once the lighter has passed, or the bomb
// has gone off, it goes.
class BombWarning : public engine::Component {
 public:
  // Scene data.
  engine::Ref<engine::Object> warning;
  float reach = 9.0f;

  static void Describe(engine::TypeBuilder<BombWarning>& t);

  // Whether a bomb at bombZ warns a lighter at lighterZ.
  static bool InReach(float bombZ, float lighterZ, float reach);

 protected:
  void OnFrame() override;

 private:
  engine::Ref<engine::Object> lighter_;
  // The pickup's trigger: the lighter switches it off once the flame has set the bomb off.
  engine::Ref<engine::Collider> trigger_;
  bool lookedUp_ = false;
};
