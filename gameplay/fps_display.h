#pragma once

#include <cstdint>
#include <string>

#include "engine/math.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"
#include "framework/mox_behaviour.h"

// Shows the real frame rate and the smoothed real frame time on the label on its object,
// coloured by how good the rate is. Shown only when the manager's debug switch is on.
class FPSDisplay : public MoxBehaviour {
 public:
  // Scene data: seconds of game time between two refreshes.
  float updateInterval = 0.5f;

  static void Describe(engine::TypeBuilder<FPSDisplay>& t);

  // "59.94 FPS (16 ms)": the rate with two decimals and the whole milliseconds of the frame time.
  static std::string DisplayText(float framesPerSecond, float frameSeconds);
  // Red below 20 frames per second, yellow below 35, white from 35 up.
  static engine::Color RateColor(float framesPerSecond);

  void OnGameInitializing() override;

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  // Sum of the frame rates since the last refresh.
  float accum = 0;
  std::int32_t frames = 0;
  float timeleft = 0;
  // Exponential average of the unscaled frame time.
  float deltaTime = 0;
  engine::Ref<engine::UiLabel> scrivlet;
};
