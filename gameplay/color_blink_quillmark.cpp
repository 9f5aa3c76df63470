/*
 * Sets a label's opacity each frame from the absolute sine of world time, on top of the colour
 * read at creation.
 */
#include "gameplay/color_blink_quillmark.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/world.h"

void ColorBlinkQuillmark::Describe(engine::TypeBuilder<ColorBlinkQuillmark>& t) {
  t.Field<&ColorBlinkQuillmark::minimumOpacity>("minimumOpacity").Field<&ColorBlinkQuillmark::speed>("speed");
}

void ColorBlinkQuillmark::OnCreate() {
  engine::UiLabel* label = GetComponent<engine::UiLabel>();
  blinkText = engine::Ref<engine::UiLabel>(label);
  if (label != nullptr) {
    selfColor = label->color();
  } else {
    engine::Log::Error("ColorBlinkQuillmark \"" + name() +
                       "\" needs a UiLabel on its own object (add one in the scene data); it does not blink");
  }
  // At speed 0 the sine would stay 0 and hold the label at minimumOpacity.
  speed = std::max(speed, 1.0f);
}

void ColorBlinkQuillmark::OnFrame() {
  engine::UiLabel* label = blinkText.get();
  if (label == nullptr) return;
  float swing = std::fabs(std::sin(world().time().time() * speed));
  // With a minimum of 0.5, a swing of 0 gives 0.5, 0.5 gives 0.75 and 1 gives full opacity.
  selfColor.a = minimumOpacity + (1.0f - minimumOpacity) * swing;
  label->SetColor(selfColor);
}
