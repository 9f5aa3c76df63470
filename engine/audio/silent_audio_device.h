#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"

namespace engine {

// The output of headless runs: plays nothing, but pulls frames as fast as real time passes,
// so sounds start, run and end exactly as they would on a sound card.
class SilentAudioDevice final : public AudioDevice {
 public:
  Result<void> Open(int sampleRate, int channels, MixCallback mix) override;
  void Close() override;
  void SetPaused(bool paused) override { paused_ = paused; }
  void Advance(float seconds) override;
  void Started(const std::string& clipName) override;

  int sampleRate() const override { return sampleRate_; }
  int channels() const override { return channels_; }
  bool paused() const { return paused_; }
  // Frames pulled since it was opened: the time it kept, in frames.
  std::int64_t framesPulled() const { return framesPulled_; }
  // The names of the clips started since it was opened, oldest first: what a player would
  // have heard. The oldest half is dropped once it holds MAX_RECORDED, so a long run stays small.
  const std::vector<std::string>& played() const { return played_; }
  void ClearPlayed() { played_.clear(); }
  static constexpr std::size_t MAX_RECORDED = 4096;

 private:
  MixCallback mix_;
  int sampleRate_ = 0;
  int channels_ = 0;
  bool paused_ = true;
  // Seconds are summed before they are turned into frames, so per-frame rounding never adds up.
  double secondsPlayed_ = 0.0;
  std::int64_t framesPulled_ = 0;
  std::vector<std::string> played_;
};

}  // namespace engine
