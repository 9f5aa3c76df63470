#pragma once

#include <span>

#include "engine/component.h"
#include "engine/type_registry.h"

// A torch gate with its enemy standing in the lane behind it. The pickups are placed at random
// each play, so before the first frame the gate moves along the track to the spot nearest its
// own where no bomb lies within reach of the moment the flame has to burn: lighting it stays a
// decision (bombs may be near) but never an impossible one. The enemy, a child of the gate,
// moves along.
class LaneGate : public engine::Component {
 public:
  // Bomb-free track before and after the gate's centre, in world units along z: the time a
  // player has to light the flame after a bomb, and to put it out before the next.
  float clearanceBefore = 4.0f;
  float clearanceAfter = 2.2f;
  // How far the gate may move either way.
  float searchRange = 10.0f;

  static void Describe(engine::TypeBuilder<LaneGate>& t);

  // The z nearest `designZ` within `searchRange` (in steps of STEP) whose clearances hold for
  // bombs at `bombZs`; where none does, the one farthest from its nearest bomb.
  static float ClearSpot(float designZ, std::span<const float> bombZs, float clearanceBefore, float clearanceAfter,
                         float searchRange);
  static constexpr float STEP = 0.25f;

 protected:
  void OnStart() override;
};
