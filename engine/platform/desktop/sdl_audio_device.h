#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/audio_device.h"

namespace engine {

// The sound card through SDL2: 32-bit float samples at the rate and channel count the card
// takes, pulled from the mix on SDL's audio thread.
class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice() = default;
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  // Whether SDL sees a sound output at all; fails with the reason when it does not (a machine
  // without a sound card), so the caller can stay silent without trying to open one.
  static Result<void> OutputAvailable();

  Result<void> Open(int sampleRate, int channels, MixCallback mix) override;
  void Close() override;
  void SetPaused(bool paused) override;

  int sampleRate() const override { return sampleRate_; }
  int channels() const override { return channels_; }
  // Frames the card has pulled since the device opened.
  std::int64_t framesPulled() const;

 private:
  static void Fill(void* self, std::uint8_t* stream, int bytes);

  std::uint32_t device_ = 0;
  bool subsystemUp_ = false;
  MixCallback mix_;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::int64_t framesPulled_ = 0;  // written on the audio thread, read under SDL's device lock
};

}  // namespace engine
