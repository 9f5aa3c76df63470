#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"

// Makes the label on its object pulse: the opacity swings between minimumOpacity and full
// with a period of pi / speed seconds. Needs a UiLabel on the same object.
class ColorBlinkQuillmark : public engine::Component {
 public:
  // Scene data.
  float minimumOpacity = 0.5f;
  // Angular speed of the pulse in radians per second; raised to at least 1 at creation.
  float speed = 5;

  static void Describe(engine::TypeBuilder<ColorBlinkQuillmark>& t);

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  engine::Ref<engine::UiLabel> blinkText;
  // The label's colour as found at creation, with the current opacity as alpha.
  engine::Color selfColor;
};
