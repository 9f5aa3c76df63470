#pragma once

#include <vector>

#include "engine/audio/audio_device.h"

namespace engine {

// Sound through Web Audio: the page's script pulls blocks of the mix from the audio context's
// processing callback, on the page's own thread. Browsers refuse to start sound before the
// player touches the page, so the context is made on the first touch, click or key; until
// then nothing is pulled. Pausing suspends the context.
class WebAudioDevice final : public AudioDevice {
 public:
  WebAudioDevice() = default;
  ~WebAudioDevice() override;
  WebAudioDevice(const WebAudioDevice&) = delete;
  WebAudioDevice& operator=(const WebAudioDevice&) = delete;

  bool Open(int sampleRate, int channels, MixCallback mix, std::string& error) override;
  void Close() override;
  void SetPaused(bool paused) override;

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
