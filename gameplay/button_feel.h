#pragma once

#include "engine/audio/audio_source.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_button.h"

// A button that answers its press: a click sound and a quick squash of the button. It listens
// to the button on its own object, beside the button's own calls.
class ButtonFeel : public engine::Component {
 public:
  static constexpr float PRESSED_SCALE = 0.88f;
  static constexpr float PRESS_TIME = 0.06f;

  // Scene data.
  engine::Ref<engine::AudioSource> clickSource;

  static void Describe(engine::TypeBuilder<ButtonFeel>& t);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Pressed();

  engine::Ref<engine::UiButton> button_;
  int listener_ = -1;
};
