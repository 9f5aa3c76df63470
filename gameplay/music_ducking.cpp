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
  const float step = std::max(0.0f, speed) * std::max(0.0f, seconds);
  return current < target ? std::min(target, current + step) : std::max(target, current - step);
}

void MusicDucking::OnFrame() {
  engine::AudioSource* source = music.get();
  if (source == nullptr || !source->isPlaying()) return;
  // Every voice but the music's own is an effect.
  const bool ducked = world().audio().playingCount() > 1;
  const float next = Next(source->volume(), ducked, fullVolume, duckedVolume, speed, world().time().unscaledDeltaTime());
  if (next != source->volume()) source->SetVolume(next);
}
