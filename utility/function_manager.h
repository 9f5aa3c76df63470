#pragma once

#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/type_registry.h"

namespace engine {
class AudioSource;
class UiLabel;
}  // namespace engine

namespace com::bramblewick::utility {

// Runs work later as routines hosted here, on the toolbox, so they keep running across scene
// loads: a callback after a delay, and a typewriter reveal of a label's text.
class FunctionManager : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<FunctionManager>&) {}

  // Calls `action` (may be empty) once `time` seconds of game time have passed, never within
  // this call: at the earliest on the next frame, also for a delay of 0 or less. It cannot be
  // cancelled; a callback that touches scene objects must allow for the scene having changed.
  void ExecuteAfterSecond(float time, std::function<void()> action);

  // Reveals the label's current text one UTF-16 unit at a time: each unit is appended and
  // `audioSource` played, then `perWordDelay` seconds of game time pass, three times that after
  // a space. `action` (may be empty) comes after the last unit's pause, at once for an empty
  // text. If the label or the source is destroyed meanwhile the reveal ends without the
  // callback.
  void SpeakThisTextMeshValue(engine::Ref<engine::UiLabel> textLabel, float perWordDelay,
                              engine::Ref<engine::AudioSource> audioSource, std::function<void()> action);

 private:
  static engine::Routine DelayedAction(float time, std::function<void()> action);
  static engine::Routine Reveal(engine::Ref<engine::UiLabel> textLabel, float perWordDelay,
                                engine::Ref<engine::AudioSource> audioSource, std::function<void()> action);
};

}  // namespace com::bramblewick::utility
