#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// The lighter: runs by itself along +z, faster towards the finish line, on the ground under
// it. The held pointer lights its flame; what it meets is told apart by the other object's
// layer (finish, enemy, pickup, sensor). A sensor is set off by the flame on any step the
// lighter is on it, as food is cooked, not only as it enters: a press that comes late but
// while the lighter is still on the pad lights it.
class PlayerController : public MoxBehaviour {
 public:
  // Scene data.
  // The object whose node marks the finish line: the speed ramp ends at its z.
  engine::Ref<engine::Object> finishLine;
  float defaultSpeed = 5;
  float additonalSpeed = 5;
  // The flame: bool "On".
  engine::Ref<engine::Animator> flameAnim;
  // Shown when the lighter breaks.
  engine::Ref<engine::Object> brokenPlayerVFX;
  // Shown as well when an enemy breaks it: the water's splash and the flame's hiss.
  engine::Ref<engine::Object> dousedVFX;
  // The looks of the intact lighter; one, chosen at random, is shown.
  std::vector<engine::Ref<engine::Object>> vfxs;

  static void Describe(engine::TypeBuilder<PlayerController>& t);

  // Speed at world z: defaultSpeed at z <= 0, rising linearly by additonalSpeed up to the
  // finish line's z (only defaultSpeed when that is 0).
  static float SpeedAt(float z, float finishZ, float defaultSpeed, float additonalSpeed);

  bool lighterOn() const { return isLighterOn; }
  // The speed used in the last physics step.
  float speed() const { return currentSpeed; }
  std::int32_t playerVFXIndex() const { return currentPlayerVFXIndex; }

  void OnGameDataLoad() override;
  void OnGameOver() override;

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnPhysicsStep() override;
  void OnTriggerBegin(engine::Component& otherCollider) override;
  void OnTriggerStay(engine::Component& otherCollider) override;

 private:
  void BreakLighter();
  // "Execute" on the sensor's animator, once per sensor.
  void SetOff(engine::Object& sensor);

  engine::Ref<engine::Animator> anim;
  bool isLighterOn = false;
  // Whether the pointer's current press began on a button.
  bool pressOnButton = false;
  float currentSpeed = 0;
  std::int32_t currentPlayerVFXIndex = 0;
  // Sensors already set off this play: a handful a level.
  std::vector<engine::Ref<engine::Object>> setOff_;
};
