/*
 * Ties a click sound and a two-step scale tween to the button on the same object, from enabling
 * until disabling.
 */
#include "gameplay/button_feel.h"

#include "engine/node.h"
#include "engine/tween/tween_system.h"
#include "engine/world.h"

void ButtonFeel::Describe(engine::TypeBuilder<ButtonFeel>& t) { t.Field<&ButtonFeel::clickSource>("clickSource"); }

void ButtonFeel::OnEnable() {
  button_ = engine::Ref<engine::UiButton>(GetComponent<engine::UiButton>());
  if (engine::UiButton* button = button_.get()) {
    listener_ = button->AddListener([this] { Pressed(); });
  }
}

void ButtonFeel::OnDisable() {
  // The listener captures `this`, so it must not outlive the enabled state; -1 means none is
  // registered.
  if (engine::UiButton* button = button_.get(); button != nullptr && listener_ >= 0) button->RemoveListener(listener_);
  listener_ = -1;
}

void ButtonFeel::Pressed() {
  if (engine::AudioSource* source = clickSource.get()) source->Play();
  engine::TweenSystem& tweens = world().tweens();
  // A press during a running squash starts again from full size.
  node().SetLocalScale({1, 1, 1});
  tweens.ScaleTo(node(), {PRESSED_SCALE, PRESSED_SCALE, 1}, PRESS_TIME, engine::Ease::Linear,
                 [&tweens, self = engine::Ref<engine::Object>(&object())] {
                   // The object may be gone when the squash ends, so the callback holds a Ref and
                   // checks it.
                   if (engine::Object* button = self.get()) tweens.ScaleTo(button->node(), {1, 1, 1}, PRESS_TIME * 2);
                 });
}
