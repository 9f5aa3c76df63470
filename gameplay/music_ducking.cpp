/*
 * Eases the music's volume each frame toward the ducked or the full level, depending on whether a
 * one-shot effect is playing. OnFrame reads the current volume back from the source, so no easing
 * state is kept here.
 */
#include "gameplay/music_ducking.h"

#include <algorithm>

#include "engine/audio/audio_system.h"
#include "engine/world.h"

void MusicDucking::Describe(engine::TypeBuilder<MusicDucking>& t) {
  t.Field<&MusicDucking::music>("music")
      .Field<&MusicDucking::fullVolume>("fullVolume")
      .Field<&MusicDucking::duckedVolume>("duckedVolume")
      .Field<&MusicDucking::speed>("speed");
}

float MusicDucking::Next(float current, bool ducked, float fullVolume, float duckedVolume, float speed,
                         float seconds) {
  const float target = ducked ? duckedVolume : fullVolume;
  // A negative speed or time counts as 0 and holds the volume.
  const float step = std::max(0.0f, speed) * std::max(0.0f, seconds);
  // The min and max stop at the target instead of overshooting: at speed 4 and 0.05 s a frame, 1.0
  // goes to 0.8, 0.6 and 0.4, then stays.
  return current < target ? std::min(target, current + step) : std::max(target, current - step);
}

void MusicDucking::OnFrame() {
  engine::AudioSource* source = music.get();
  if (source == nullptr || !source->isPlaying()) return;
  // One-shot effects only: the flame's loop burns for most of a careful run, and the music
  // would spend it ducked.
  const bool ducked = world().audio().playingOneShotCount() > 0;
  // Unscaled time, so slow motion or a time scale of 0 does not slow the fade.
  const float next = Next(source->volume(), ducked, fullVolume, duckedVolume, speed, world().time().unscaledDeltaTime());
  if (next != source->volume()) source->SetVolume(next);
}

ENGINE_REGISTER_COMPONENT(MusicDucking);
