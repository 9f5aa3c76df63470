/*
 * Keeps a list of voices, at most one for a source, and turns them into output when the device
 * calls Mix. Main-thread calls from AudioSource add, change or remove voices, while Mix may run on
 * the device's thread, so both sides take mutex_ before touching the list. Mix clears the buffer,
 * adds the voices resampled to the device's rate, drops those that ended and finally limits the
 * sum. With a null buffer it moves positions on by the same arithmetic, so a device without real
 * output keeps the same timing.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/silent_audio_device.h"
#include "engine/audio/audio_clip.h"
#include "engine/log.h"

namespace engine {
namespace {

// A voice ends when it is this close to its last frame: rate ratios are not exact in binary.
constexpr double END_TOLERANCE = 1e-6;
// Enough for every sound of a busy scene without a reallocation on the device's thread.
constexpr std::size_t TYPICAL_VOICES = 32;

// One output channel of one clip frame: mono clips go to every channel, stereo clips to a
// mono output are averaged.
float ClipSample(const AudioClip& clip, std::size_t frame, int channel, int outChannels) {
  const auto clipChannels = static_cast<std::size_t>(clip.channels);
  const float* at = clip.samples.data() + frame * clipChannels;
  if (clipChannels == 1) return at[0];
  if (outChannels == 1) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < clipChannels; ++c) sum += at[c];
    return sum / static_cast<float>(clipChannels);
  }
  // Outputs beyond the clip's channels repeat its last one: a stereo clip on four outputs gives
  // channel 1 to outputs 1, 2 and 3.
  return at[std::min(static_cast<std::size_t>(channel), clipChannels - 1)];
}

}  // namespace

AudioSystem::AudioSystem() {
  voices_.reserve(TYPICAL_VOICES);
  OpenDevice(std::make_unique<SilentAudioDevice>());
}

AudioSystem::~AudioSystem() {
  // The device has to stop pulling before members are destroyed: voices_ and mutex_ are declared
  // after device_, so they go first, and a late Mix would use them.
  if (device_) device_->Close();
}

void AudioSystem::SetDevice(std::unique_ptr<AudioDevice> device) {
  if (!device) device = std::make_unique<SilentAudioDevice>();
  // The old device is closed before the new one opens, so two devices never pull from the same
  // voices. voices_ is left alone, which lets sounds continue from their positions.
  if (device_) device_->Close();
  device_.reset();
  OpenDevice(std::move(device));
}

void AudioSystem::OpenDevice(std::unique_ptr<AudioDevice> device) {
  const Result<void> opened = device->Open(SAMPLE_RATE, CHANNELS, [this](float* out, int frames) { Mix(out, frames); });
  if (!opened) {
    Log::Error("AudioSystem: " + (opened.error().empty() ? std::string("the audio device did not open") : opened.error()) +
               "; sound goes to the silent device instead");
    device = std::make_unique<SilentAudioDevice>();
    (void)device->Open(SAMPLE_RATE, CHANNELS, [this](float* out, int frames) { Mix(out, frames); });
  }
  {
    // The format is stored while the device is still paused, so the first Mix already sees the
    // right channel count and rate. The floor of 1 keeps the divisions by sampleRate_ valid.
    std::lock_guard lock(mutex_);
    sampleRate_ = std::max(1, device->sampleRate());
    channels_ = std::max(1, device->channels());
  }
  device_ = std::move(device);
  device_->SetPaused(paused_);
}

void AudioSystem::Advance(float unscaledDeltaSeconds) {
  if (paused_) return;
  device_->Advance(unscaledDeltaSeconds);
}

void AudioSystem::SetPaused(bool paused) {
  {
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  // Called after the lock is released: a device that waits here for a running callback would
  // otherwise deadlock, since Mix needs the same mutex.
  device_->SetPaused(paused);
}

int AudioSystem::playingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(voices_.size());
}

int AudioSystem::playingOneShotCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.loop; }));
}

float AudioSystem::limiterGain() const {
  std::lock_guard lock(mutex_);
  return limiterGain_;
}

// One gain is used for all channels of a frame, which keeps the stereo balance, and it carries
// over between calls. For example, a peak of 1.78 at gain 1 sets the gain to 0.89 / 1.78 = 0.5. At
// 44100 Hz it regains 1/11025 per frame, so returning from 0.5 to 1 takes about 5513 frames, or
// 0.125 seconds.
void AudioSystem::Limit(float* out, int frames) {
  // Instant attack: a frame that would go over is turned down before it is written; then the
  // gain climbs back linearly.
  const float recovery = 1.0f / (LIMITER_RELEASE * static_cast<float>(sampleRate_));
  const auto width = static_cast<std::size_t>(channels_);
  for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
    float* frame = out + f * width;
    float peak = 0.0f;
    for (std::size_t c = 0; c < width; ++c) peak = std::max(peak, std::fabs(frame[c]));
    limiterGain_ = std::min(1.0f, limiterGain_ + recovery);
    if (peak * limiterGain_ > LIMITER_CEILING) limiterGain_ = LIMITER_CEILING / peak;
    for (std::size_t c = 0; c < width; ++c) frame[c] = std::clamp(frame[c] * limiterGain_, -1.0f, 1.0f);
  }
}

void AudioSystem::Mix(float* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  // Clearing comes before the pause check, so a pull during a pause yields silence and not stale
  // buffer contents. It is also needed because AddInto adds to what is there.
  if (out != nullptr) std::fill(out, out + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_), 0.0f);
  if (paused_) return;
  for (std::size_t i = 0; i < voices_.size();) {
    Voice& voice = voices_[i];
    bool ended = false;
    if (out != nullptr) {
      AddInto(voice, out, frames, ended);
    } else {
      ended = !MoveOn(voice, frames);
    }
    // The last voice fills the gap and i stays put, so the moved voice is still handled in this
    // pass.
    if (ended) {
      // Order of voices does not matter to the mix.
      if (i + 1 != voices_.size()) voices_[i] = std::move(voices_.back());
      voices_.pop_back();
    } else {
      ++i;
    }
  }
  if (out != nullptr) Limit(out, frames);
}

bool AudioSystem::MoveOn(Voice& voice, double frames) const {
  const auto length = static_cast<double>(voice.clip->frameCount());
  // Device frames are converted to clip frames: 441 frames at 44100 Hz move a 22050 Hz clip on by
  // 220.5.
  voice.position += frames * voice.clip->sampleRate / sampleRate_;
  if (voice.position < length - END_TOLERANCE) return true;
  if (!voice.loop || length <= 0.0) return false;
  // The remainder keeps a loop in time even when one step spans several rounds: position 250 in a
  // clip of 100 frames becomes 50. A remainder within the tolerance of the end counts as the
  // start.
  voice.position = std::fmod(voice.position, length);
  if (voice.position > length - END_TOLERANCE) voice.position = 0.0;
  return true;
}

void AudioSystem::AddInto(Voice& voice, float* out, int frames, bool& ended) const {
  const AudioClip& clip = *voice.clip;
  const std::size_t length = clip.frameCount();
  const double step = static_cast<double>(clip.sampleRate) / sampleRate_;
  for (int i = 0; i < frames; ++i) {
    // Checked before reading, so first is always a valid frame index below.
    if (voice.position >= static_cast<double>(length) - END_TOLERANCE) {
      if (!voice.loop || length == 0) {
        ended = true;
        return;
      }
      voice.position = std::fmod(voice.position, static_cast<double>(length));
      if (voice.position > static_cast<double>(length) - END_TOLERANCE) voice.position = 0.0;
    }
    // Linear between neighbouring frames, so clips at other rates play at their own pitch.
    const auto first = static_cast<std::size_t>(voice.position);
    // At the last frame a loop blends into frame 0, which joins the ends smoothly; a one-shot
    // repeats its last frame and never reads past the clip.
    const auto second = first + 1 < length ? first + 1 : (voice.loop ? 0 : first);
    // At position 10.25 the weight is 0.25, so neighbours 0.2 and 0.6 give 0.3.
    const auto weight = static_cast<float>(voice.position - static_cast<double>(first));
    float* frameOut = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels_);
    for (int c = 0; c < channels_; ++c) {
      const float a = ClipSample(clip, first, c, channels_);
      const float b = ClipSample(clip, second, c, channels_);
      frameOut[c] += (a + (b - a) * weight) * voice.volume;
    }
    voice.position += step;
  }
  // Reports an end reached exactly with the block's last frame, so the voice leaves the list now
  // and not one Mix later.
  ended = !voice.loop && voice.position >= static_cast<double>(length) - END_TOLERANCE;
}

void AudioSystem::Play(const AudioSource& source, std::shared_ptr<const AudioClip> clip, float volume,
                       bool loop) {
  // The name is read before clip is moved from, and the device is told outside the lock.
  device_->Started(clip->name);
  std::lock_guard lock(mutex_);
  // Reusing the source's voice keeps it to one entry, so Find can stop at its first match.
  if (Voice* voice = Find(source)) {
    // From the start: whatever the source still plays is cut off.
    voice->clip = std::move(clip);
    voice->position = 0.0;
    voice->volume = volume;
    voice->loop = loop;
    return;
  }
  voices_.push_back(Voice{&source, std::move(clip), 0.0, volume, loop});
}

void AudioSystem::Stop(const AudioSource& source) {
  std::lock_guard lock(mutex_);
  // Voices are matched by address, so a source must be removed before it dies; a later source at
  // the same address would otherwise take over its voice.
  std::erase_if(voices_, [&source](const Voice& v) { return v.source == &source; });
}

bool AudioSystem::IsPlaying(const AudioSource& source) const {
  std::lock_guard lock(mutex_);
  return Find(source) != nullptr;
}

float AudioSystem::TimeOf(const AudioSource& source) const {
  std::lock_guard lock(mutex_);
  const Voice* voice = Find(source);
  if (voice == nullptr) return 0.0f;
  // Position counts clip frames, so the clip's own rate gives seconds: frame 11025 of a 22050 Hz
  // clip is 0.5. AudioSource::Play has already turned away rates of 0 or less.
  return static_cast<float>(voice->position / voice->clip->sampleRate);
}

void AudioSystem::SetVolume(const AudioSource& source, float volume) {
  std::lock_guard lock(mutex_);
  if (Voice* voice = Find(source)) voice->volume = volume;
}

void AudioSystem::SetLoop(const AudioSource& source, bool loop) {
  std::lock_guard lock(mutex_);
  if (Voice* voice = Find(source)) voice->loop = loop;
}

// The caller must hold mutex_ and drop the pointer before releasing it, because adding or removing
// voices can move them in memory.
AudioSystem::Voice* AudioSystem::Find(const AudioSource& source) {
  for (Voice& voice : voices_) {
    if (voice.source == &source) return &voice;
  }
  return nullptr;
}

const AudioSystem::Voice* AudioSystem::Find(const AudioSource& source) const {
  for (const Voice& voice : voices_) {
    if (voice.source == &source) return &voice;
  }
  return nullptr;
}

}  // namespace engine
