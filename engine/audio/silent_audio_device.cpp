/*
 * Keeps time without making sound: Advance turns elapsed seconds into frames and asks the mix
 * callback for them with a null buffer, once Open has stored the callback and SetPaused(false) has
 * lifted the initial pause.
 */
#include "engine/audio/silent_audio_device.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

Result<void> SilentAudioDevice::Open(int sampleRate, int channels, MixCallback mix) {
  if (sampleRate <= 0 || channels <= 0) {
    return Error{"SilentAudioDevice: cannot open at " + std::to_string(sampleRate) + " Hz with " +
                 std::to_string(channels) + " channel(s) (accepted: both 1 or more)"};
  }
  mix_ = std::move(mix);
  sampleRate_ = sampleRate;
  channels_ = channels;
  paused_ = true;
  secondsPlayed_ = 0.0;
  framesPulled_ = 0;
  played_.clear();
  return {};
}

void SilentAudioDevice::Started(const std::string& clipName) {
  if (played_.size() >= MAX_RECORDED) {
    played_.erase(played_.begin(), played_.begin() + static_cast<std::ptrdiff_t>(MAX_RECORDED / 2));
  }
  played_.push_back(clipName);
}

void SilentAudioDevice::Close() {
  mix_ = nullptr;
  paused_ = true;
}

void SilentAudioDevice::Advance(float seconds) {
  // The negated comparison also turns away NaN, which would otherwise stay in the running sum.
  if (paused_ || !mix_ || !(seconds > 0.0f) || !std::isfinite(seconds)) return;
  secondsPlayed_ += seconds;
  // Rounds the total, not the step: at 48000 Hz, two steps of 0.00001 s make 0.48 and then 0.96
  // frames, so the second pulls one.
  const auto due = static_cast<std::int64_t>(std::llround(secondsPlayed_ * sampleRate_));
  std::int64_t frames = due - framesPulled_;
  framesPulled_ = due;
  while (frames > 0) {
    const auto chunk = static_cast<int>(std::min<std::int64_t>(frames, std::numeric_limits<int>::max()));
    mix_(nullptr, chunk);
    frames -= chunk;
  }
}

}  // namespace engine
