#include "engine/smooth_damp.h"

#include <algorithm>

namespace engine {

Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaSeconds) {
  if (!(deltaSeconds > 0)) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  // A spring with damping ratio 1; the exponential decay is a cheap Pade-like approximation.
  float omega = 2.0f / smoothTime;
  float x = omega * deltaSeconds;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vec3 change = current - target;
  Vec3 temp = (velocity + change * omega) * deltaSeconds;
  velocity = (velocity - temp * omega) * decay;
  Vec3 output = target + (change + temp) * decay;
  // The approximation can step past the target; stop there instead.
  if (Dot(target - current, output - target) > 0) {
    output = target;
    velocity = Vec3{};
  }
  return output;
}

}  // namespace engine
