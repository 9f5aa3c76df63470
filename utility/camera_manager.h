#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/type_registry.h"

namespace engine {
class Node;
}

namespace com::bramblewick::utility {

// Two screen effects: a random positional shake of the main camera (or of a parent made for
// it), and a slow motion that drops the time scale at once and climbs back in real time.
class CameraManager : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<CameraManager>&) {}

  // Shakes the main camera's node for `duration` seconds of game time.
  void ShakeDefaultCamera(float duration, float magnitude, bool isCameraLocal);
  // Puts the main camera under a new "Temporary_CameraParent" at its position and shakes that
  // parent, leaving the camera's own position free for code that moves it.
  void ShakeParentOfCamera(float duration, float magnitude, bool isCameraLocal);
  // Time scale = magnitude, then back to 1 at 1 per `duration` real seconds; ignored while a
  // slow motion is recovering. Both must be finite and above 0; anything else is refused with
  // an error in the log.
  void DoSlowMotion(float duration, float magnitude);

  bool slowMotionActive() const { return isSlowMotionActive; }

 protected:
  void OnFrame() override;

 private:
  void StartShake(engine::Node& cam, float duration, float magnitude, bool isCameraLocal);
  engine::Routine Shake(engine::Ref<engine::Object> cam, float duration, float magnitude,
                        bool isCameraLocal);

  bool isSlowMotionActive = false;
  float slowMotionDuration = 0;
};

}  // namespace com::bramblewick::utility
