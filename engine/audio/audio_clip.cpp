/*
 * Turns WAV files and note lists into clips of interleaved float samples between -1 and 1, and
 * turns clips back into 16-bit WAV bytes. LoadAsset picks the source: a name with the built-in
 * prefix goes to the tone maker, while other names become a path that LoadWav reads and DecodeWav
 * walks chunk by chunk. Tone renders its notes into one mono buffer and hands that to Synthesize,
 * which clamps the samples and builds the clip. File problems come back as Result errors, gaining
 * a path or asset name on the way up; bad synthesis input is logged and gives null.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <span>
#include <string_view>

#include "engine/asset_cache.h"
#include "engine/asset_path.h"
#include "engine/audio/builtin_tones.h"
#include "engine/log.h"

namespace engine {
namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_IEEE_FLOAT = 3;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr std::string_view ACCEPTED_FORMATS = "(accepted: PCM 8/16/24/32-bit, IEEE float 32-bit)";

// Assembles the value from single bytes, low byte first as WAV stores it, so neither the host's
// byte order nor the pointer's alignment matters.
std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Keeps only the low 16 bits, so a caller must check the range of its value first, as EncodeWav16
// does for the channel fields.
void WriteU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void WriteU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  WriteU16(out, value & 0xFFFF);
  WriteU16(out, value >> 16);
}

// The array type admits only five-char arrays, which for a literal means four letters plus the
// terminator; the terminator is not written.
void WriteTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

// Chunk ids come from the file, so unprintable bytes are shown as '?'.
std::string ChunkId(const std::uint8_t* p) {
  std::string id(4, '?');
  for (int i = 0; i < 4; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F) id[static_cast<std::size_t>(i)] = static_cast<char>(p[i]);
  }
  return "'" + id + "'";
}

// NaN needs its own test because its comparisons are all false and std::clamp would let it
// through. Infinities clamp to -1 or 1 here.
float Sanitize(float sample) { return std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f); }

// Once ParseFormat has accepted a header, frameBytes() lies between 1 (mono, 8-bit) and 8 (stereo,
// 32-bit), so DecodeWav can divide by it.
struct WavFormat {
  std::uint16_t tag = 0;  // PCM or IEEE float once the extensible wrapper is unwrapped
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int frameBytes() const { return channels * bitsPerSample / 8; }
};

// The format, or why it is not one we decode.
Result<WavFormat> ParseFormat(std::span<const std::uint8_t> chunk) {
  // The fields read below end at byte 16; without this check a short chunk would be read past its
  // end.
  if (chunk.size() < 16) {
    return Error{"'fmt ' chunk is " + std::to_string(chunk.size()) + " bytes (needs at least 16)"};
  }
  WavFormat format;
  const std::uint8_t* p = chunk.data();
  format.tag = ReadU16(p);
  const std::uint16_t channels = ReadU16(p + 2);
  const std::uint32_t sampleRate = ReadU32(p + 4);
  const std::uint16_t blockAlign = ReadU16(p + 12);
  const std::uint16_t bits = ReadU16(p + 14);
  if (format.tag == FORMAT_EXTENSIBLE) {
    // The real format tag is the first two bytes of the sub-format id.
    if (chunk.size() < 40) {
      return Error{"extensible 'fmt ' chunk is " + std::to_string(chunk.size()) + " bytes (needs 40)"};
    }
    format.tag = ReadU16(p + 24);
  }
  if (format.tag != FORMAT_PCM && format.tag != FORMAT_IEEE_FLOAT) {
    return Error{"unsupported WAV format " + std::to_string(format.tag) + " " +
                 std::string(ACCEPTED_FORMATS)};
  }
  // Must run after the extensible tag has been replaced, since the allowed sizes depend on the
  // real format: 24 bits is fine for PCM but not for float.
  const bool bitsOk =
      format.tag == FORMAT_PCM ? (bits == 8 || bits == 16 || bits == 24 || bits == 32) : bits == 32;
  if (!bitsOk) {
    return Error{std::string("unsupported ") + (format.tag == FORMAT_PCM ? "PCM" : "IEEE float") +
                 " sample size of " + std::to_string(bits) + " bits " + std::string(ACCEPTED_FORMATS)};
  }
  if (channels != 1 && channels != 2) {
    return Error{"unsupported channel count " + std::to_string(channels) + " (accepted: 1 or 2)"};
  }
  // The rate is unsigned in the file but an int in the clip, so values above the int maximum are
  // refused rather than turning negative in the cast.
  if (sampleRate == 0 || sampleRate > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
    return Error{"sample rate " + std::to_string(sampleRate) + " is not valid (accepted: 1 Hz and up)"};
  }
  format.channels = channels;
  format.sampleRate = static_cast<int>(sampleRate);
  format.bitsPerSample = bits;
  // DecodeWav steps through tightly packed samples, so padded layouts are refused: stereo 24-bit
  // must declare 2 * 24 / 8 = 6 bytes, and 8 (each sample in a 4-byte slot) is an error.
  if (blockAlign != format.frameBytes()) {
    return Error{"block align " + std::to_string(blockAlign) + " does not match " +
                 std::to_string(channels) + " channel(s) of " + std::to_string(bits) +
                 " bits (expected " + std::to_string(format.frameBytes()) + ")"};
  }
  return format;
}

// Reads one sample at p, which must have bitsPerSample / 8 readable bytes, and scales it to -1 to
// 1. Integer formats divide by half their range, so the lowest value gives exactly -1 and the
// highest falls just short of 1.
float DecodeSample(const std::uint8_t* p, const WavFormat& format) {
  if (format.tag == FORMAT_IEEE_FLOAT) {
    float value;
    const std::uint32_t bits = ReadU32(p);
    std::memcpy(&value, &bits, sizeof value);
    // Infinities become silence here instead of the full-scale value Sanitize would give them;
    // finite values out of range are clamped.
    return std::isfinite(value) ? Sanitize(value) : 0.0f;
  }
  switch (format.bitsPerSample) {
    case 8:  // unsigned, centred on 128
      // Byte 0 gives -1, 128 gives 0 and 255 gives about 0.992.
      return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16:
      // The int16 cast restores the sign: 0x8000 becomes -32768 and so -1.
      return static_cast<float>(static_cast<std::int16_t>(ReadU16(p))) / 32768.0f;
    case 24: {
      // Shift into the top of a 32-bit word so the sign comes along.
      const std::uint32_t raw = (static_cast<std::uint32_t>(p[0]) << 8) |
                                (static_cast<std::uint32_t>(p[1]) << 16) |
                                (static_cast<std::uint32_t>(p[2]) << 24);
      // The shift multiplied the value by 256, so the divisor is the 32-bit one: bytes 00 00 80
      // make 0x80000000, which gives -1.
      return static_cast<float>(static_cast<std::int32_t>(raw)) / 2147483648.0f;
    }
    default:
      return static_cast<float>(static_cast<std::int32_t>(ReadU32(p))) / 2147483648.0f;
  }
}

// Finds the format and data chunks first and decodes after the loop, so the two may come in either
// order. Other chunks are skipped, and of repeated ones the first counts. An empty data chunk
// gives a clip with no samples.
Result<std::shared_ptr<const AudioClip>> DecodeWav(std::span<const std::uint8_t> bytes, std::string name) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return Error{bytes.empty() ? "file is empty (expected a RIFF/WAVE file)"
                               : "not a WAV file (expected a RIFF/WAVE header)"};
  }
  // The RIFF size is often wrong in files written by streaming tools; the chunks are what count.
  WavFormat format;
  bool haveFormat = false;
  std::span<const std::uint8_t> data;
  bool haveData = false;
  std::size_t at = 12;
  // The subtraction cannot wrap: at starts at 12, within the size checked above, and each advance
  // is capped by left. A 5-byte chunk at 12 moves at by 8 + 5 + 1 to 26.
  while (bytes.size() - at >= 8) {
    const std::uint8_t* header = bytes.data() + at;
    const std::uint32_t size = ReadU32(header + 4);
    const std::size_t left = bytes.size() - at - 8;
    const bool isFormat = std::memcmp(header, "fmt ", 4) == 0;
    const bool isData = std::memcmp(header, "data", 4) == 0;
    // Must precede subspan, whose count has to fit in the remaining bytes.
    if (size > left) {
      return Error{(isData ? "data chunk" : "chunk " + ChunkId(header)) + " at byte " +
                   std::to_string(at) + " declares " + std::to_string(size) + " bytes but only " +
                   std::to_string(left) + " remain" + (isData ? " (truncated file)" : "")};
    }
    const std::span<const std::uint8_t> body = bytes.subspan(at + 8, size);
    if (isFormat && !haveFormat) {
      Result<WavFormat> parsed = ParseFormat(body);
      if (!parsed) return Error{parsed.error()};
      format = *parsed;
      haveFormat = true;
    } else if (isData && !haveData) {
      data = body;
      haveData = true;
    }
    // Chunks are padded to an even size; the last pad byte may be missing.
    at += 8 + std::min(static_cast<std::size_t>(size) + (size & 1u), left);
  }
  if (!haveFormat || !haveData) {
    std::string error = std::string("no ") + (haveFormat ? "'data'" : "'fmt '") + " chunk";
    // Leftover bytes, fewer than the 8 of a chunk header, are mentioned only when a needed chunk
    // is absent; after a complete format and data they are ignored.
    if (at < bytes.size()) {
      error += " (file ends inside a chunk header at byte " + std::to_string(at) + ")";
    }
    return Error{std::move(error)};
  }
  const std::size_t frameBytes = static_cast<std::size_t>(format.frameBytes());
  // A partial frame would leave the channels uneven at the end, for instance 6 bytes of stereo
  // 16-bit, whose frames take 4.
  if (data.size() % frameBytes != 0) {
    return Error{"data chunk of " + std::to_string(data.size()) + " bytes is not a whole number of " +
                 std::to_string(frameBytes) + "-byte frames"};
  }

  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = format.sampleRate;
  clip->channels = format.channels;
  const std::size_t sampleBytes = static_cast<std::size_t>(format.bitsPerSample / 8);
  clip->samples.resize(data.size() / sampleBytes);
  for (std::size_t i = 0; i < clip->samples.size(); ++i) {
    clip->samples[i] = DecodeSample(data.data() + i * sampleBytes, format);
  }
  return std::shared_ptr<const AudioClip>(std::move(clip));
}

// Small and seeded the same every time, so a generated sound is the same on every run.
class NoiseSource {
 public:
  // A xorshift step; the result is scaled from the 32-bit range to -1 to 1.
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483648.0f - 1.0f;
  }

 private:
  // Must not be zero: the shifts and xors would keep it at zero, and Next() would return -1 for
  // good.
  std::uint32_t state_ = 0x9E3779B9u;
};

// Takes the phase in cycles, from 0 up to but not including 1. The triangle starts at 0 like the
// sine, peaks at 0.25 and bottoms out at 0.75. Noise has no shape by phase, so Tone supplies its
// value and does not call this for it.
float Oscillator(Waveform waveform, double phase) {
  switch (waveform) {
    case Waveform::Sine:
      return static_cast<float>(std::sin(2.0 * std::numbers::pi * phase));
    case Waveform::Square:
      return phase < 0.5 ? 1.0f : -1.0f;
    case Waveform::Triangle:
      if (phase < 0.25) return static_cast<float>(4.0 * phase);
      if (phase < 0.75) return static_cast<float>(2.0 - 4.0 * phase);
      return static_cast<float>(4.0 * phase - 4.0);
    case Waveform::Noise:
      break;
  }
  return 0.0f;
}

// NaN also gives 0, because the comparison is false for it.
float NonNegative(float value) { return value > 0.0f ? value : 0.0f; }

}  // namespace

// Divides in double, so long clips keep their precision until the final rounding to float. A clip
// without a valid rate has length 0 rather than a division by zero.
float AudioClip::length() const {
  if (sampleRate <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(frameCount()) / sampleRate);
}

// The clip is named after the file's stem, so "sounds/win.wav" yields "win", not the asset name.
Result<std::shared_ptr<const AudioClip>> AudioClip::LoadWav(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Error{path.string() + ": cannot open file"};
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return Error{path.string() + ": read error"};
  Result<std::shared_ptr<const AudioClip>> clip = DecodeWav(bytes, path.stem().string());
  if (!clip) return Error{path.string() + ": " + clip.error()};
  return clip;
}

// Takes the samples as one channel and cleans them before the clip becomes const to its users. An
// empty vector is accepted and gives an empty clip.
std::shared_ptr<const AudioClip> AudioClip::Synthesize(std::string name, int sampleRate,
                                                       std::vector<float> monoSamples) {
  if (sampleRate <= 0) {
    Log::Error("AudioClip '" + name + "': sample rate " + std::to_string(sampleRate) +
               " is not valid (accepted: 1 Hz and up)");
    return nullptr;
  }
  for (float& sample : monoSamples) sample = Sanitize(sample);
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->channels = 1;
  clip->samples = std::move(monoSamples);
  return clip;
}

// Checks all notes and the total length before allocating anything, then renders note by note. A
// frequency of 0 or less makes a rest.
std::shared_ptr<const AudioClip> AudioClip::Tone(std::string name, const ToneSpec& spec) {
  const std::string where = "Tone '" + name + "': ";
  if (spec.sampleRate <= 0) {
    Log::Error(where + "sample rate " + std::to_string(spec.sampleRate) +
               " is not valid (accepted: 1 Hz and up)");
    return nullptr;
  }
  double total = 0.0;
  for (std::size_t i = 0; i < spec.notes.size(); ++i) {
    const ToneNote& note = spec.notes[i];
    if (!std::isfinite(note.duration) || note.duration < 0.0f || !std::isfinite(note.frequency)) {
      Log::Error(where + "note " + std::to_string(i) + " has frequency " +
                 std::to_string(note.frequency) + " Hz and duration " +
                 std::to_string(note.duration) +
                 " s (accepted: finite numbers, duration 0 or more)");
      return nullptr;
    }
    total += note.duration;
  }
  // Bounds the buffer allocated below, since its size grows with the total duration.
  if (total > MAX_TONE_SECONDS) {
    Log::Error(where + "lasts " + std::to_string(total) + " s (accepted: up to " +
               std::to_string(MAX_TONE_SECONDS) + " s)");
    return nullptr;
  }

  const double rate = spec.sampleRate;
  const float volume = std::min(NonNegative(spec.volume), 1.0f);
  // Starts as silence, so rests need no writing.
  std::vector<float> samples(static_cast<std::size_t>(std::lround(total * rate)), 0.0f);
  NoiseSource noise;
  double noteStart = 0.0;
  for (const ToneNote& note : spec.notes) {
    // Note bounds come from the running time, so rounding never adds up across notes.
    const auto first = static_cast<std::size_t>(std::lround(noteStart * rate));
    // Advances before the skip below, so a rest still takes its time. At rate 10, three notes of
    // 0.25 s get bounds 0, 3, 5 and 8, matching the buffer of 8; rounding each note by itself
    // would need 9.
    noteStart += note.duration;
    const auto end =
        std::min(samples.size(), static_cast<std::size_t>(std::lround(noteStart * rate)));
    if (note.frequency <= 0.0f || first >= end) continue;

    const double frames = static_cast<double>(end - first);
    double attack = NonNegative(spec.attack) * rate;
    double release = NonNegative(spec.release) * rate;
    // Shortens both ramps in proportion when the note cannot hold them: with 100 frames, an attack
    // of 80 and a release of 120 become 40 and 60.
    if (attack + release > frames) {
      const double shrink = frames / (attack + release);
      attack *= shrink;
      release *= shrink;
    }
    // Cycles per sample: 441 Hz at a rate of 44100 gives 0.01, a period of 100 samples.
    const double step = note.frequency / rate;
    double phase = 0.0;
    // Noise keeps one random value for a whole cycle, so the note's frequency sets how often the
    // value changes.
    float held = noise.Next();
    for (std::size_t i = first; i < end; ++i) {
      const double fromStart = static_cast<double>(i - first);
      // Is 0 on the last sample, so a note with a release ends in silence. A ramp of length 0
      // fails its test below and is never divided by.
      const double toEnd = static_cast<double>(end - 1 - i);
      double envelope = 1.0;
      if (fromStart < attack) envelope = fromStart / attack;
      if (toEnd < release) envelope = std::min(envelope, toEnd / release);
      const float wave = spec.waveform == Waveform::Noise ? held : Oscillator(spec.waveform, phase);
      samples[i] = static_cast<float>(wave * envelope) * volume;
      phase += step;
      if (phase >= 1.0) {
        // Uses floor because a frequency above the sample rate can pass several cycles in one
        // step: 3.4 becomes 0.4, where subtracting 1 would leave 2.4.
        phase -= std::floor(phase);
        held = noise.Next();
      }
    }
  }
  return Synthesize(std::move(name), spec.sampleRate, std::move(samples));
}

// The prefix is tested before path resolution, so a built-in name is not looked up as a file; an
// unknown one is an error listing the accepted names.
Result<std::shared_ptr<const AudioClip>> AudioClip::LoadAsset(AssetCache& assets, std::string_view name) {
  if (name.starts_with(BUILTIN_TONE_PREFIX)) {
    std::shared_ptr<const AudioClip> tone = MakeBuiltinTone(name.substr(BUILTIN_TONE_PREFIX.size()));
    if (!tone) {
      return Error{"audio clip \"" + std::string(name) + "\": no such built-in tone (accepted: " +
                   std::string(BUILTIN_TONE_PREFIX) + "NAME with NAME one of " + BuiltinToneNames() + ")"};
    }
    return tone;
  }
  Result<std::filesystem::path> file = ResolveAssetPath(assets.root(), name);
  if (!file) return Error{"audio clip: " + file.error()};
  Result<std::shared_ptr<const AudioClip>> clip = LoadWav(*file);
  if (!clip) return Error{"audio clip \"" + std::string(name) + "\": " + clip.error()};
  return clip;
}

// Writes a 44-byte header and then the samples. Returns an empty vector when the clip's format or
// size does not fit the header's fields.
std::vector<std::uint8_t> EncodeWav16(const AudioClip& clip) {
  if (clip.channels <= 0 || clip.channels > 0xFFFF || clip.sampleRate <= 0) return {};
  const std::size_t frames = clip.frameCount();
  const std::size_t channels = static_cast<std::size_t>(clip.channels);
  const std::size_t dataBytes = frames * channels * 2;
  // Computed in 64 bits so that a product too large for the 32-bit field is caught below instead
  // of wrapping.
  const std::uint64_t byteRate = static_cast<std::uint64_t>(clip.sampleRate) * channels * 2;
  if (dataBytes > 0xFFFFFFFFu - 36 || byteRate > 0xFFFFFFFFu || channels * 2 > 0xFFFF) return {};

  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  WriteTag(out, "RIFF");
  // Counts what follows this field: 4 for the WAVE tag, 24 for the format chunk and 8 for the data
  // header, plus the samples. One mono frame gives 38, in a file of 46 bytes.
  WriteU32(out, static_cast<std::uint32_t>(36 + dataBytes));
  WriteTag(out, "WAVE");
  WriteTag(out, "fmt ");
  WriteU32(out, 16);
  WriteU16(out, FORMAT_PCM);
  WriteU16(out, static_cast<std::uint32_t>(channels));
  WriteU32(out, static_cast<std::uint32_t>(clip.sampleRate));
  WriteU32(out, static_cast<std::uint32_t>(byteRate));
  WriteU16(out, static_cast<std::uint32_t>(channels * 2));
  WriteU16(out, 16);
  WriteTag(out, "data");
  WriteU32(out, static_cast<std::uint32_t>(dataBytes));
  for (std::size_t i = 0; i < frames * channels; ++i) {
    // The same scale the decoder divides by, so a round trip is off by at most half a step.
    const long scaled = std::lround(Sanitize(clip.samples[i]) * 32768.0f);
    // A sample of 1 scales to 32768, one above the int16 maximum; without the clamp the cast would
    // turn it into -32768, the opposite extreme.
    const auto value = static_cast<std::int16_t>(std::clamp(scaled, -32768L, 32767L));
    WriteU16(out, static_cast<std::uint16_t>(value));
  }
  return out;
}

}  // namespace engine
