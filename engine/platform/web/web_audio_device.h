#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_device.h"

namespace engine {

// Sound through Web Audio: an AudioWorklet plays, on the audio thread, blocks of the mix that
// the page's thread pulls a few blocks ahead (a ScriptProcessor pulls them where AudioWorklet
// is missing). The context is made at open, suspended, and resumed on the page's first
// activation (browsers refuse sound before one; the page's "Tap to play" is one). Pausing
// suspends the context.
class WebAudioDevice final : public AudioDevice {
 public:
  WebAudioDevice() = default;
  ~WebAudioDevice() override;
  WebAudioDevice(const WebAudioDevice&) = delete;
  WebAudioDevice& operator=(const WebAudioDevice&) = delete;

  Result<void> Open(int sampleRate, int channels, MixCallback mix) override;
  void Close() override;
  void SetPaused(bool paused) override;
  // Counts each clip's starts in Module.emberAudio.started (by clip name), for the page.
  void Started(const std::string& clipName) override;

  int sampleRate() const override { return sampleRate_; }
  int channels() const override { return channels_; }

  // Mixes `frames` interleaved frames for the page's script and returns where they are.
  float* Pull(int frames);

 private:
  MixCallback mix_;
  std::vector<float> block_;
  int sampleRate_ = 0;
  int channels_ = 0;
  bool open_ = false;
};

}  // namespace engine
