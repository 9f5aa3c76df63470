#pragma once

#include <cstdint>

namespace engine {

// The clock of one world, read once per frame so every component sees the same now. It
// counts in double precision, so a long session keeps time as well as a short one (a float
// sum of 60 Hz frames runs 6% slow after nine hours); the float values are read from it.
class Time {
 public:
  // Scaled: stops when the time scale is 0.
  float deltaTime() const { return deltaTime_; }
  float time() const { return static_cast<float>(time_); }
  double timeAsDouble() const { return time_; }
  // Unscaled: real seconds, clamped per frame.
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float realtimeSinceStartup() const { return static_cast<float>(realtime_); }
  double realtimeSinceStartupAsDouble() const { return realtime_; }

  float timeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }

  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float step) { fixedDeltaTime_ = step > 1e-5f ? step : 1e-5f; }

  std::int64_t frameCount() const { return frameCount_; }

  // How far the clock has run past the last physics step, as a part of a step (0..1): where
  // the draw shows what the steps move, between their last two poses.
  float stepFraction() const;

  // The longest real frame time a frame advances by; a stall never causes a burst of steps.
  static constexpr float MAXIMUM_DELTA_TIME = 0.1f;

  // Called by the world at the start of a frame; returns the number of physics steps due.
  int BeginFrame(float realDeltaSeconds);

 private:
  float deltaTime_ = 0;
  double time_ = 0;
  float unscaledDeltaTime_ = 0;
  double realtime_ = 0;
  float timeScale_ = 1;
  float fixedDeltaTime_ = 0.02f;
  double physicsAccumulator_ = 0;
  std::int64_t frameCount_ = 0;
};

}  // namespace engine
