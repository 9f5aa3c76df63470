/*
 * Turns the pointer's state into taps, holds, drags and swipes and passes them to the game
 * manager. OnFrame sorts out what the pointer did, using the time and place saved at the press,
 * and OnAfterFrame saves the position that the next frame's drag step is measured from. Taps carry
 * a world position, while drags and swipes are measured on the screen. The tap, drag and swipe
 * handlers call the base class first and then log if testing mode is on.
 */
#include "utility/input_manager.h"

#include <cmath>
#include <string>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"
#include "framework/mox_manager.h"

namespace com::bramblewick::utility {

void InputManager::Describe(engine::TypeBuilder<InputManager>& t) {
  t.Field<&InputManager::inputTestingModeOn>("inputTestingModeOn");
}

void InputManager::OnCreate() {
  MoxBehaviour::OnCreate();
  // Before the first enabling, so that enabling subscribes to the input events.
  Registar_For_Input_Callback();
}

// With z at 0 in both points, the lengths that OnFrame takes of their differences are plain screen
// distances.
engine::Vec3 InputManager::PointerOnScreen() const {
  engine::Vec2 p = world().input().position();
  return {p.x, p.y, 0};
}

engine::Vec3 InputManager::PointerInWorld() {
  engine::Camera* camera = engine::Camera::main(world());
  if (camera == nullptr) {
    // A hold asks for the position frame after frame, so the error is logged once; finding a
    // camera clears the flag, and a later loss is reported again.
    if (!reportedMissingCamera) {
      engine::Log::Error(
          "InputManager: there is no main camera to place taps in the world; taps carry (0, 0, 0) "
          "until an enabled Camera on an object tagged \"" +
          std::string(engine::Camera::MAIN_CAMERA_TAG) + "\" exists");
      reportedMissingCamera = true;
    }
    return {};
  }
  reportedMissingCamera = false;
  return camera->ScreenToWorldPoint(PointerOnScreen());
}

// Only the first of press, hold and release that applies is handled, so the press frame never
// reports a drag or a hold.
void InputManager::OnFrame() {
  MoxManager* manager = gameManager.get();
  if (manager == nullptr) return;
  const engine::Input& input = world().input();
  const float now = world().time().time();
  const engine::Vec3 pointer = PointerOnScreen();

  if (input.wentDown()) {
    // Saved for the frames to come: the hold is timed from here, and the swipe is measured from
    // this position at release.
    tapStartedTime = now;
    startMousePosition = pointer;
    lastMousePosition = pointer;
    inputType = TappingType::TAP_START;
    manager->ProcessTapping(TappingType::TAP_START, PointerInWorld());
  } else if (input.held()) {
    // Measured from the end of the previous frame: small moves are not carried over.
    engine::Vec3 step = pointer - lastMousePosition;
    if (step.Length() > dragging_threshold) manager->ProcessDragging(step);
    // Repeats in each further frame of the hold, and movement does not cancel it, so a drag and a
    // hold can be reported in the same frame.
    if (now - tapStartedTime >= tap_n_hold_threshold_time) {
      inputType = TappingType::TAP_N_HOLD;
      manager->ProcessTapping(TappingType::TAP_N_HOLD, PointerInWorld());
    }
  } else if (input.wentUp()) {
    inputType = TappingType::TAP_END;
    manager->ProcessTapping(TappingType::TAP_END, PointerInWorld());
    // Compares just the two end points: a drag that returns to its start is no swipe, however far
    // it went. The swipe follows TAP_END and does not replace it.
    engine::Vec3 travel = pointer - startMousePosition;
    if (travel.Length() >= ConstantManager::SWIPPING_THRESHOLD) {
      float dx = travel.x;
      float dy = travel.y;
      // A tie goes to the vertical axis.
      if (std::fabs(dx) > std::fabs(dy)) {
        manager->ProcessSwipping(dx > 0 ? SwippingType::SWIP_RIGHT : SwippingType::SWIP_LEFT);
      } else {
        // A travel of (30, -40) that reaches the threshold lands here, as 30 is not above 40, and
        // its negative y makes it a swipe down.
        manager->ProcessSwipping(dy > 0 ? SwippingType::SWIP_UP : SwippingType::SWIP_DOWN);
      }
    }
  }
}

void InputManager::OnAfterFrame() { lastMousePosition = PointerOnScreen(); }

void InputManager::OnTapStart(engine::Vec3 tapOnWorldSpace) {
  MoxBehaviour::OnTapStart(tapOnWorldSpace);
  if (inputTestingModeOn) engine::Log::Info("TAP START");
}

void InputManager::OnTapEnd(engine::Vec3 tapOnWorldSpace) {
  MoxBehaviour::OnTapEnd(tapOnWorldSpace);
  if (inputTestingModeOn) engine::Log::Info("TAP END");
}

void InputManager::OnTapAndHold(engine::Vec3 tapOnWorldSpace) {
  MoxBehaviour::OnTapAndHold(tapOnWorldSpace);
  if (inputTestingModeOn) engine::Log::Info("TAP N Hold");
}

void InputManager::OnDrag(engine::Vec3 dragAmount) {
  MoxBehaviour::OnDrag(dragAmount);
  if (inputTestingModeOn) engine::Log::Info("Dragging");
}

void InputManager::OnSwipUp() {
  MoxBehaviour::OnSwipUp();
  if (inputTestingModeOn) engine::Log::Info("Swip Up");
}

void InputManager::OnSwipDown() {
  MoxBehaviour::OnSwipDown();
  if (inputTestingModeOn) engine::Log::Info("Swip Down");
}

void InputManager::OnSwipLeft() {
  MoxBehaviour::OnSwipLeft();
  if (inputTestingModeOn) engine::Log::Info("Swip Left");
}

void InputManager::OnSwipRight() {
  MoxBehaviour::OnSwipRight();
  if (inputTestingModeOn) engine::Log::Info("Swip Right");
}

}  // namespace com::bramblewick::utility
