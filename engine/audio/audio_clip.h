#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

namespace engine {

class AssetCache;

enum class Waveform { Sine, Square, Triangle, Noise };

struct ToneNote {
  float frequency;  // Hz; 0 or less is a rest. For noise: how often the value changes.
  float duration;   // seconds
};

// A little synthesizer for the game's own sounds: jingles, buzzes, sizzles, pops.
struct ToneSpec {
  std::vector<ToneNote> notes;
  Waveform waveform = Waveform::Sine;
  float volume = 0.5f;    // peak level, 0..1
  float attack = 0.005f;  // seconds of fade-in at the start of every note
  float release = 0.02f;  // seconds of fade-out at the end of every note
  int sampleRate = 44100;
};

// Decoded PCM, ready to play: samples are interleaved by channel and lie in -1..1.
struct AudioClip {
  std::string name;
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;

  std::size_t frameCount() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
  float length() const;  // seconds

  // RIFF/WAVE with integer PCM of 8, 16, 24 or 32 bits or 32-bit float, mono or stereo.
  // The error says which file and what is wrong.
  static Result<std::shared_ptr<const AudioClip>> LoadWav(const std::filesystem::path& path);
  // Samples are clamped to -1..1 (non-numbers become silence). Returns nullptr, with an error
  // in the log, if sampleRate is not positive.
  static std::shared_ptr<const AudioClip> Synthesize(std::string name, int sampleRate,
                                                     std::vector<float> monoSamples);
  // Mono; lasts the sum of the note durations. Returns nullptr, with an error in the log, for a
  // rate that is not positive or a tone longer than MAX_TONE_SECONDS.
  static std::shared_ptr<const AudioClip> Tone(std::string name, const ToneSpec& spec);

  // As an asset: "tone:NAME" is a built-in synthesised sound (engine/audio/builtin_tones.h),
  // any other name a WAV file under the assets folder ("sounds/win.wav").
  static Result<std::shared_ptr<const AudioClip>> LoadAsset(AssetCache& assets, std::string_view name);

  static constexpr float MAX_TONE_SECONDS = 60.0f;
};

// A 16-bit PCM WAV file of the clip. Empty if the clip has no valid channel count or rate.
std::vector<std::uint8_t> EncodeWav16(const AudioClip& clip);

}  // namespace engine
