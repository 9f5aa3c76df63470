#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/audio_device.h"

namespace engine {

class AudioSource;
struct AudioClip;

// Mixes the sounds that audio sources play and feeds them to a device. Sounds run in real
// time: the frame's unscaled time moves them on, the application's pause holds them. Sources
// are kept as identities only: a source leaves the mix when it stops, is disabled or destroyed.
class AudioSystem {
 public:
  static constexpr int SAMPLE_RATE = 44100;
  static constexpr int CHANNELS = 2;

  // Starts on a silent device; a window build installs a real one with SetDevice.
  AudioSystem();
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Replaces the output; what plays goes on on the new one. A device that cannot open is
  // reported in the log and the silent device takes its place.
  void SetDevice(std::unique_ptr<AudioDevice> device);
  AudioDevice& device() { return *device_; }

  // Once per frame with the real frame time (the world calls it).
  void Advance(float unscaledDeltaSeconds);
  // The application's pause: nothing plays or moves on while paused.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }

  // Overwrites out with `frames` frames of the playing sounds, interleaved by channel in the
  // device's format, and moves them on; sounds that reach their end stop. With out null the
  // sounds only move on. Safe to call from the device's thread.
  void Mix(float* out, int frames);

  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  int playingCount() const;
  // Sounds playing once (not looping): the moments a mix makes room for.
  int playingOneShotCount() const;

  // The mix never goes above this (about -1 dBFS): when the sounds together would, a limiter
  // turns the whole mix down at once and brings it back over LIMITER_RELEASE seconds, so a
  // loud moment is never clipped.
  static constexpr float LIMITER_CEILING = 0.89f;
  static constexpr float LIMITER_RELEASE = 0.25f;
  // The limiter's gain now (1: nothing held back).
  float limiterGain() const;

 private:
  friend class AudioSource;

  struct Voice {
    const AudioSource* source;  // identity only, never dereferenced
    std::shared_ptr<const AudioClip> clip;
    double position;  // in frames of the clip
    float volume;
    bool loop;
  };

  // Called by AudioSource; the source's own checks come first.
  void Play(const AudioSource& source, std::shared_ptr<const AudioClip> clip, float volume, bool loop);
  void Stop(const AudioSource& source);
  bool IsPlaying(const AudioSource& source) const;
  float TimeOf(const AudioSource& source) const;
  void SetVolume(const AudioSource& source, float volume);
  void SetLoop(const AudioSource& source, bool loop);

  Voice* Find(const AudioSource& source);
  const Voice* Find(const AudioSource& source) const;
  void OpenDevice(std::unique_ptr<AudioDevice> device);
  // Moves a voice on by `frames` device frames; false once a non-looping voice has ended.
  bool MoveOn(Voice& voice, double frames) const;
  void AddInto(Voice& voice, float* out, int frames, bool& ended) const;
  void Limit(float* out, int frames);

  std::unique_ptr<AudioDevice> device_;
  int sampleRate_ = SAMPLE_RATE;
  int channels_ = CHANNELS;
  bool paused_ = false;
  // Guards voices_ and the format: a real device mixes on its own thread.
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  float limiterGain_ = 1.0f;
};

}  // namespace engine
