#pragma once

#include "engine/math.h"
#include "engine/type_registry.h"
#include "framework/constant_manager.h"
#include "framework/mox_behaviour.h"

namespace com::bramblewick::utility {

// Turns the primary pointer into tap, drag and swipe reports for the scene's manager, which
// relays them to every behaviour registered for input (this one included, which is how the
// testing mode sees its own gestures).
class InputManager : public MoxBehaviour {
 public:
  // Testing mode: every gesture received back from the manager is written to the log.
  bool inputTestingModeOn = false;

  static void Describe(engine::TypeBuilder<InputManager>& t);

  // The phase of the last tap report; NONE before the first press.
  TappingType lastTappingType() const { return inputType; }

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnAfterFrame() override;

 public:
  // The reports coming back through the manager; in testing mode each writes one log line.
  void OnTapStart(engine::Vec3 tapOnWorldSpace) override;
  void OnTapEnd(engine::Vec3 tapOnWorldSpace) override;
  void OnTapAndHold(engine::Vec3 tapOnWorldSpace) override;
  void OnDrag(engine::Vec3 dragAmount) override;
  void OnSwipUp() override;
  void OnSwipDown() override;
  void OnSwipLeft() override;
  void OnSwipRight() override;

 private:
  engine::Vec3 PointerOnScreen() const;
  engine::Vec3 PointerInWorld();

  float tapStartedTime = 0;
  float tap_n_hold_threshold_time = ConstantManager::TAP_N_HOLD_THRESHOLD;
  float dragging_threshold = ConstantManager::DRAGGING_THRESHOLD;
  engine::Vec3 startMousePosition{};
  engine::Vec3 lastMousePosition{};
  TappingType inputType = TappingType::NONE;
  bool reportedMissingCamera = false;
};

}  // namespace com::bramblewick::utility
