#include "utility/camera_manager.h"

#include <cmath>
#include <string>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/world.h"

namespace com::bramblewick::utility {

namespace {

// The physics step under slow motion is the time scale times this, so the simulation keeps
// pace with the slowed game.
constexpr float SLOW_MOTION_STEP_PER_TIME_SCALE = 0.2f;

engine::Camera* MainCameraFor(engine::World& world, const char* operation) {
  engine::Camera* camera = engine::Camera::main(world);
  if (camera == nullptr) {
    engine::Log::Error(std::string("CameraManager::") + operation +
                       ": there is no main camera (an enabled Camera on an active object tagged \"" +
                       engine::Camera::MAIN_CAMERA_TAG + "\"); nothing is shaken");
  }
  return camera;
}

}  // namespace

void CameraManager::ShakeDefaultCamera(float duration, float magnitude, bool isCameraLocal) {
  engine::Camera* camera = MainCameraFor(world(), "ShakeDefaultCamera");
  if (camera == nullptr) return;
  StartShake(camera->node(), duration, magnitude, isCameraLocal);
}

void CameraManager::ShakeParentOfCamera(float duration, float magnitude, bool isCameraLocal) {
  engine::Camera* camera = MainCameraFor(world(), "ShakeParentOfCamera");
  if (camera == nullptr) return;
  engine::Object& parent = world().CreateObject("Temporary_CameraParent");
  parent.node().SetPosition(camera->node().position());
  camera->node().SetParent(&parent.node(), true);
  StartShake(parent.node(), duration, magnitude, isCameraLocal);
}

void CameraManager::StartShake(engine::Node& cam, float duration, float magnitude,
                               bool isCameraLocal) {
  StartRoutine(Shake(cam.object().ref(), duration, magnitude, isCameraLocal));
}

// Every frame sets an absolute position around where the shake began, so offsets never pile
// up and the node ends exactly where it started.
engine::Routine CameraManager::Shake(engine::Ref<engine::Object> cam, float duration,
                                     float magnitude, bool isCameraLocal) {
  engine::Node* node = &cam->node();
  const engine::Vec3 start = isCameraLocal ? node->localPosition() : node->position();
  float elapsed = 0;
  while (elapsed <= duration) {
    elapsed += world().time().deltaTime();
    float rx = engine::Random::Range(-1.0f, 1.0f);
    float ry = engine::Random::Range(-1.0f, 1.0f);
    float rz = engine::Random::Range(-1.0f, 1.0f);
    engine::Vec3 shaken = start + engine::Vec3{rx * magnitude, ry * magnitude, rz * magnitude};
    if (isCameraLocal) {
      node->SetLocalPosition(shaken);
    } else {
      node->SetPosition(shaken);
    }
    co_await engine::NextFrame{};
    // The shaken node may have gone with its scene while this service lives on.
    if (!cam || cam->isDestroying()) co_return;
  }
  if (isCameraLocal) {
    node->SetLocalPosition(start);
  } else {
    node->SetPosition(start);
  }
}

void CameraManager::DoSlowMotion(float duration, float magnitude) {
  // A zero duration would make the recovery rate infinite (and the time scale NaN), a negative
  // one would push the scale down for good, a zero magnitude would stop the clock and leave a
  // physics step of nothing.
  auto usable = [](float value) { return std::isfinite(value) && value > 0; };
  if (!usable(duration) || !usable(magnitude)) {
    engine::Log::Error("CameraManager::DoSlowMotion: duration " + std::to_string(duration) + " s, magnitude " +
                       std::to_string(magnitude) +
                       ": both must be finite numbers above 0 (the time scale to drop to, and the real "
                       "seconds its climb back to 1 takes); the time scale is left as it is");
    return;
  }
  if (isSlowMotionActive) return;
  engine::Time& time = world().time();
  slowMotionDuration = duration;
  time.SetTimeScale(magnitude);
  // Set once: the step keeps this length after the time scale is back at 1.
  time.SetFixedDeltaTime(time.timeScale() * SLOW_MOTION_STEP_PER_TIME_SCALE);
  isSlowMotionActive = true;
}

void CameraManager::OnFrame() {
  if (!isSlowMotionActive) return;
  engine::Time& time = world().time();
  // Recovers in real time, so a slowed game still comes back on schedule.
  float scale = time.timeScale() + (1.0f / slowMotionDuration) * time.unscaledDeltaTime();
  if (scale > 1.0f) {
    scale = 1.0f;
    isSlowMotionActive = false;
  }
  time.SetTimeScale(scale);
}

}  // namespace com::bramblewick::utility
