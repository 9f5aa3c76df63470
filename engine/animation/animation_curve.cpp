#include "engine/animation/animation_curve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "engine/log.h"

namespace engine {
namespace {

bool EarlierThan(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // A NaN time would break the ordering the sort relies on, so it goes before sorting.
  const auto firstBad = std::remove_if(
      keys_.begin(), keys_.end(), [](const Keyframe& key) { return !std::isfinite(key.time); });
  if (firstBad != keys_.end()) {
    Log::Warning("AnimationCurve: dropped " + std::to_string(keys_.end() - firstBad) +
                 " key(s) whose time is not a finite number");
    keys_.erase(firstBad, keys_.end());
  }
  std::stable_sort(keys_.begin(), keys_.end(), EarlierThan);
}

int AnimationCurve::AddKey(const Keyframe& key) {
  if (!std::isfinite(key.time)) return -1;
  const auto at = std::upper_bound(keys_.begin(), keys_.end(), key, EarlierThan);
  const auto index = at - keys_.begin();
  keys_.insert(at, key);
  return static_cast<int>(index);
}

const Keyframe& AnimationCurve::operator[](int index) const {
  assert(index >= 0 && index < length());
  return keys_[static_cast<std::size_t>(index)];
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // Written so that a NaN time lands on the first key rather than past the end.
  if (!(time > keys_.front().time)) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;

  // The first key later than time; keys_.front().time < time < keys_.back().time, so it is
  // neither the first nor past the end, and the segment it closes has a positive length.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                     [](float t, const Keyframe& key) { return t < key.time; });
  const Keyframe& k0 = *(next - 1);
  const Keyframe& k1 = *next;
  if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;

  const float dt = k1.time - k0.time;
  const float s = (time - k0.time) / dt;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = -2.0f * s3 + 3.0f * s2;
  const float h11 = s3 - s2;
  return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

}  // namespace engine
