/*
 * Connects a component's clip and settings to the mix in the world's AudioSystem. Play checks the
 * clip and the component's state before handing over clip, volume and loop flag; from then on the
 * mix keeps the position and decides when the sound ends. The setters and queries reach the mix
 * only while sentToMix_ is set.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {
namespace {

// NaN fails the comparison and so becomes 0, like negatives; 1.7 becomes 1.
float ValidVolume(float volume) { return volume > 0.0f ? std::min(volume, 1.0f) : 0.0f; }

}  // namespace

// The volume field is bound to the member itself, not to SetVolume, which is why Play puts it
// through ValidVolume again.
void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  t.Field<&AudioSource::clip_>("clip")
      .Field<&AudioSource::playOnCreation_>("playOnCreation")
      .Field<&AudioSource::volume_>("volume")
      .Field<&AudioSource::loop_>("loop")
      .Method<&AudioSource::Play>("Play")
      .Method<&AudioSource::Stop>("Stop");
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
  if (clip == clip_) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::Play() {
  // Messages are built only when something is wrong: playing is an every-event path.
  const auto where = [this] { return "AudioSource on \"" + name() + "\": Play(): "; };
  if (!clip_) {
    Log::Warning(where() + "no clip is set; nothing plays (set a clip first)");
    return;
  }
  if (clip_->sampleRate <= 0 || clip_->channels <= 0) {
    Log::Error(where() + "clip \"" + clip_->name + "\" has " + std::to_string(clip_->channels) +
               " channel(s) at " + std::to_string(clip_->sampleRate) +
               " Hz (accepted: 1 or more of each); nothing plays");
    return;
  }
  if (isDestroying() || !enabled() || !object().activeInHierarchy()) {
    Log::Warning(where() + "the source is disabled, inactive or being destroyed; nothing plays");
    return;
  }
  // An empty clip never enters the mix, but playing it still cuts off the earlier sound.
  if (clip_->frameCount() == 0) {
    Stop();
    return;
  }
  world().audio().Play(*this, clip_, ValidVolume(volume_), loop_);
  sentToMix_ = true;
}

void AudioSource::Stop() {
  if (!sentToMix_) return;
  sentToMix_ = false;
  world().audio().Stop(*this);
}

bool AudioSource::isPlaying() const { return sentToMix_ && world().audio().IsPlaying(*this); }

float AudioSource::time() const { return sentToMix_ ? world().audio().TimeOf(*this) : 0.0f; }

void AudioSource::SetVolume(float volume) {
  volume_ = ValidVolume(volume);
  if (sentToMix_) world().audio().SetVolume(*this, volume_);
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  if (sentToMix_) world().audio().SetLoop(*this, loop_);
}

void AudioSource::OnEnable() {
  // Testing clip_ here keeps a source without a clip from logging Play's warning whenever it is
  // enabled.
  if (playOnCreation_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

}  // namespace engine
