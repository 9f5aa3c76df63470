#pragma once

#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/component.h"
#include "engine/type_registry.h"

namespace engine {

// Plays one clip at a time on its object. Playing starts from the start of the clip and cuts
// off whatever the source still played. A source that is disabled, deactivated or destroyed
// falls silent.
//
// Fields: "clip" (asset name: a WAV file under the assets folder or a built-in "tone:NAME"),
// "playOnCreation" (default true: plays whenever it is enabled, its creation included, as long
// as it has a clip), "volume" (0..1, default 1), "loop" (default false).
class AudioSource : public Component {
 public:
  AudioSource() = default;
  explicit AudioSource(bool playOnCreation) : playOnCreation_(playOnCreation) {}

  const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
  // A different clip stops what the source plays.
  void SetClip(std::shared_ptr<const AudioClip> clip);

  // Plays the clip from its start. Without a clip, or on a source that is switched off or
  // being destroyed, nothing plays and the log says why.
  void Play();
  void Stop();
  bool isPlaying() const;
  // Seconds into the clip; 0 when not playing.
  float time() const;

  float volume() const { return volume_; }
  void SetVolume(float volume);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  bool playOnCreation() const { return playOnCreation_; }

  static void Describe(TypeBuilder<AudioSource>& t);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<const AudioClip> clip_;
  bool playOnCreation_ = true;
  float volume_ = 1.0f;
  bool loop_ = false;
  // Whether the mix may hold a sound of this source; it may have ended there since.
  bool sentToMix_ = false;
};

}  // namespace engine
