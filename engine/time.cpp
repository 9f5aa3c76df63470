#include "engine/time.h"

#include <algorithm>

namespace engine {

int Time::BeginFrame(float realDeltaSeconds) {
  ++frameCount_;
  unscaledDeltaTime_ = std::clamp(realDeltaSeconds, 0.0f, MAXIMUM_DELTA_TIME);
  realtime_ += unscaledDeltaTime_;
  deltaTime_ = unscaledDeltaTime_ * timeScale_;
  time_ += deltaTime_;

  physicsAccumulator_ += deltaTime_;
  int steps = 0;
  // A small tolerance keeps 0.02 s frames from drifting into 0 or 2 steps by rounding.
  while (physicsAccumulator_ >= fixedDeltaTime_ - 1e-6) {
    physicsAccumulator_ -= fixedDeltaTime_;
    ++steps;
  }
  if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;
  return steps;
}

float Time::stepFraction() const {
  return static_cast<float>(std::clamp(physicsAccumulator_ / fixedDeltaTime_, 0.0, 1.0));
}

}  // namespace engine
