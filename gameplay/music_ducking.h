#pragma once

#include "engine/audio/audio_source.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"

// Keeps the level's music under the effects: while a one-shot sound plays (not a loop such as
// the flame's) the music eases down to `duckedVolume`, and back up to `fullVolume` once they
// have ended.
class MusicDucking : public engine::Component {
 public:
  // Scene data.
  engine::Ref<engine::AudioSource> music;
  float fullVolume = 1.0f;
  float duckedVolume = 0.4f;
  // Volume change per real second.
  float speed = 4.0f;

  static void Describe(engine::TypeBuilder<MusicDucking>& t);

  // One frame of the easing: `current` moved toward the target by at most speed * seconds.
  static float Next(float current, bool ducked, float fullVolume, float duckedVolume, float speed, float seconds);

 protected:
  void OnFrame() override;
};
