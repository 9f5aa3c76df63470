#include "gameplay/fps_display.h"

#include <cmath>
#include <cstdio>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "framework/mox_manager.h"

void FPSDisplay::Describe(engine::TypeBuilder<FPSDisplay>& t) {
  t.Field<&FPSDisplay::updateInterval>("updateInterval");
}

std::string FPSDisplay::DisplayText(float framesPerSecond, float frameSeconds) {
  // Two decimals with halves rounded away from zero, as the standard fixed-point format does
  // (printf alone would round an exact half such as 60.125 to even). Exact in double.
  const double rate = std::round(static_cast<double>(framesPerSecond) * 100.0) / 100.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f FPS (%lld ms)", rate, static_cast<long long>(frameSeconds * 1000.0f));
  return text;
}

engine::Color FPSDisplay::RateColor(float framesPerSecond) {
  if (framesPerSecond < 20) return {1, 0, 0, 1};
  if (framesPerSecond < 35) return {1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
  return {1, 1, 1, 1};
}

void FPSDisplay::OnCreate() {
  MoxBehaviour::OnCreate();
  scrivlet = engine::Ref<engine::UiLabel>(GetComponent<engine::UiLabel>());
}

void FPSDisplay::OnStart() {
  if (!scrivlet) {
    engine::Log::Info("UtilityFramesPerSecond needs a Scrivlet component!");
    SetEnabled(false);
    return;
  }
  timeleft = updateInterval;
}

void FPSDisplay::OnGameInitializing() {
  MoxManager* manager = gameManager.get();
  object().SetActive(manager != nullptr && manager->debugModeOn);
}

void FPSDisplay::OnFrame() {
  const engine::Time& clock = world().time();
  deltaTime += (clock.unscaledDeltaTime() - deltaTime) * 0.1f;
  float scaledDelta = clock.deltaTime();
  // A stopped clock gives no rate for the frame, and the interval counts game time anyway.
  if (!(scaledDelta > 0)) return;
  timeleft -= scaledDelta;
  accum += clock.timeScale() / scaledDelta;
  ++frames;
  if (timeleft > 0) return;
  engine::UiLabel* label = scrivlet.get();
  if (label != nullptr) {
    float rate = accum / static_cast<float>(frames);
    label->SetText(DisplayText(rate, deltaTime));
    label->SetColor(RateColor(rate));
  }
  accum = 0;
  frames = 0;
  timeleft = updateInterval;
}
