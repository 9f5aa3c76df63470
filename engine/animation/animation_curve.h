#pragma once

#include <vector>

namespace engine {

// Tangents are slopes in value per second. An infinite tangent on either side of a segment
// makes it a step: the left key's value holds until the next key.
struct Keyframe {
  float time;
  float value;
  float inTangent;
  float outTangent;
};

// A keyframed cubic Hermite curve. Keys stay sorted by time; two keys at the same time make an
// instant jump. Outside its keys the curve holds the first and last values.
class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys with a non-finite time are dropped with a warning: they have no place on the curve.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // Inserts after any keys at the same time. Returns the key's index, or -1 if its time is not
  // finite.
  int AddKey(const Keyframe& key);

  int length() const { return static_cast<int>(keys_.size()); }
  // index must be in [0, length()).
  const Keyframe& operator[](int index) const;

  // An empty curve is 0 everywhere; a single key is its value everywhere.
  float Evaluate(float time) const;

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
