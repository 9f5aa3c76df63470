/*
 * Builds WAV files byte by byte, writes them to a temporary folder and checks what
 * AudioClip::LoadWav makes of them, then checks clips made in memory by Synthesize and Tone. The
 * helpers nest: the Put functions append little-endian numbers, FormatBody and ExtensibleBody lay
 * out a format description, Chunk wraps a body and Riff wraps the chunks into a file. The
 * fixture's Write puts those bytes on disk for LoadWav. File errors come back in the result, while
 * refused Synthesize and Tone calls return null and are checked through LogCapture.
 */
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Takes a 32-bit value so callers can pass computed sizes without a cast; the bits above the low
// 16 are dropped.
void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The low half goes first, which keeps the whole number little-endian: 1000 becomes E8 03 00 00.
void PutU32(Bytes& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A chunk whose declared size is the body's unless told otherwise; odd bodies get their pad byte.
Bytes Chunk(std::string_view id, const Bytes& body,
            std::optional<std::uint32_t> declaredSize = {}) {
  // The size field never counts the pad byte: a 3-byte body declares 3 but takes 4 bytes after the
  // 8-byte header. Passing a declared size also turns padding off, so a lying chunk holds exactly
  // the bytes given.
  Bytes out = Text(id);
  PutU32(out, declaredSize.value_or(static_cast<std::uint32_t>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 == 1 && !declaredSize) out.push_back(0);
  return out;
}

// Lays out the 16 bytes of a plain format chunk. Byte rate and block align are derived, so they
// agree with the other fields: 2 channels of 16 bits at 8000 Hz give 32000 bytes a second and 4
// bytes a frame. A test that wants a mismatch has to patch the result.
Bytes FormatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                 std::uint16_t bits) {
  Bytes out;
  PutU16(out, tag);
  PutU16(out, channels);
  PutU32(out, rate);
  PutU32(out, rate * channels * bits / 8);
  PutU16(out, static_cast<std::uint32_t>(channels * bits / 8));
  PutU16(out, bits);
  return out;
}

// The extensible wrapper around a plain format tag: cbSize, valid bits, channel mask, sub-format.
Bytes ExtensibleBody(std::uint16_t subFormat, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits) {
  // The tag 0xFFFE says that the real format stands in the sub-format further on. The 16 plain
  // bytes plus the 24 added here make the 40 that the loader asks for.
  Bytes out = FormatBody(0xFFFE, channels, rate, bits);
  // Counts the bytes that follow this field: 2 for valid bits, 4 for the channel mask and 16 for
  // the sub-format GUID.
  PutU16(out, 22);
  PutU16(out, bits);
  PutU32(out, 0);
  PutU16(out, subFormat);
  // The plain format tag fills the first two bytes of the GUID, and these 14 fixed bytes complete
  // it.
  const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  out.insert(out.end(), std::begin(guidTail), std::end(guidTail));
  return out;
}

// The RIFF size leaves out its own 8-byte header but counts the 4 bytes of "WAVE", hence the 4
// added to the body.
Bytes Riff(std::initializer_list<Bytes> chunks) {
  const Bytes body = Join(chunks);
  Bytes out = Text("RIFF");
  PutU32(out, static_cast<std::uint32_t>(4 + body.size()));
  return Join({out, Text("WAVE"), body});
}

// The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the data
// chunk's header. The tests below rely on that, with the data chunk starting at byte 36 and the
// samples at byte 44.
Bytes MonoPcm16(std::initializer_list<std::int16_t> samples) {
  Bytes data;
  for (std::int16_t sample : samples) PutU16(data, static_cast<std::uint16_t>(sample));
  return Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 16)), Chunk("data", data)});
}

Bytes FloatBytes(std::initializer_list<float> values) {
  Bytes out;
  for (float value : values) {
    std::uint32_t bits;
    // Copying the bits avoids reading a float through an integer pointer, which the language does
    // not allow, and lets PutU32 fix the byte order whatever the host uses.
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
  }
  return out;
}

class AudioClipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep test processes that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("audio_clip_test_" + std::to_string(::getpid()) + "_" + test->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& fileName, const Bytes& bytes) const {
    const fs::path path = dir_ / fileName;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Opening it truncates, so a name can be reused from case to case without
    // old bytes remaining.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

TEST_F(AudioClipFiles, EncodedClipLoadsBackWithTheSameShapeAndSamples) {
  const struct {
    const char* name;
    int sampleRate;
    int channels;
    std::vector<float> samples;
  } cases[] = {
      {"mono", 8000, 1, {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f}},
      {"stereo", 44100, 2, {0.1f, -0.1f, 0.2f, -0.2f, 0.9f, -0.9f}},
      {"silent", 22050, 1, {}},
  };
  for (const auto& c : cases) {
    const AudioClip original{c.name, c.sampleRate, c.channels, c.samples};
    // The file is named after the clip because the loaded name is expected to be the file name
    // without its extension.
    const auto read = AudioClip::LoadWav(Write(std::string(c.name) + ".wav", EncodeWav16(original)));
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    const auto& loaded = *read;
    EXPECT_EQ(loaded->name, c.name);
    EXPECT_EQ(loaded->sampleRate, c.sampleRate) << c.name;
    EXPECT_EQ(loaded->channels, c.channels) << c.name;
    EXPECT_FLOAT_EQ(loaded->length(), original.length()) << c.name;
    ASSERT_EQ(loaded->samples.size(), c.samples.size()) << c.name;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      // One 16-bit step of tolerance is needed: the highest decoded value is 32767/32768, so 1.0
      // cannot come back exactly.
      EXPECT_NEAR(loaded->samples[i], c.samples[i], 1.0f / 32768.0f) << c.name << " sample " << i;
    }
  }
}

// Each case feeds the extremes or known fractions of one format. 8-bit samples are unsigned around
// 128, so 0x00 gives -1 and 0xFF gives 127/128. Wider ones are signed and little-endian: the bytes
// 00 40 are 16384, and 16384/32768 is 0.5. In the 24-bit case FF FF FF must be sign-extended to
// -1, giving -1/8388608 instead of nearly 1.
TEST_F(AudioClipFiles, DecodesEveryAcceptedSampleFormat) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    Bytes format;
    Bytes data;
    std::vector<float> expected;
  } cases[] = {
      {"pcm8", FormatBody(1, 1, 11025, 8), {0x00, 0x80, 0xFF}, {-1.0f, 0.0f, 127.0f / 128.0f}},
      {"pcm16",
       FormatBody(1, 1, 8000, 16),
       {0x00, 0x80, 0x00, 0x00, 0x00, 0x40},
       {-1.0f, 0.0f, 0.5f}},
      {"pcm24",
       FormatBody(1, 1, 96000, 24),
       {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF},
       {-1.0f, 0.5f, -1.0f / 8388608.0f}},
      {"pcm32",
       FormatBody(1, 1, 48000, 32),
       {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40},
       {-1.0f, 0.5f}},
      // Out-of-range and non-number floats become something playable.
      {"float32",
       FormatBody(3, 1, 44100, 32),
       FloatBytes({0.25f, -0.5f, 2.0f, nan}),
       {0.25f, -0.5f, 1.0f, 0.0f}},
      {"extensible pcm16", ExtensibleBody(1, 1, 8000, 16), {0x00, 0x40, 0x00, 0xC0}, {0.5f, -0.5f}},
      {"extensible float", ExtensibleBody(3, 1, 8000, 32), FloatBytes({-0.75f}), {-0.75f}},
  };
  for (const auto& c : cases) {
    const auto read = AudioClip::LoadWav(Write("clip.wav", Riff({Chunk("fmt ", c.format), Chunk("data", c.data)})));
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    const auto& clip = *read;
    EXPECT_EQ(clip->channels, 1) << c.name;
    ASSERT_EQ(clip->samples.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_FLOAT_EQ(clip->samples[i], c.expected[i]) << c.name << " sample " << i;
    }
  }
}

// The 3-byte LIST body is followed by a pad byte; a reader that did not step over it would look
// for the data chunk one byte early. Data before format means samples can be decoded only once
// both chunks are known. Four 16-bit values in two channels make the 2 frames expected.
TEST_F(AudioClipFiles, OtherChunksAreSkippedWhateverTheirOrder) {
  Bytes stereo;
  for (std::int16_t sample : {16384, -16384, 0, 32767})
    PutU16(stereo, static_cast<std::uint16_t>(sample));
  // An odd-sized chunk (with its pad byte) first, and the data before the format.
  const Bytes file =
      Riff({Chunk("LIST", Text("odd")), Chunk("data", stereo),
            Chunk("fmt ", FormatBody(1, 2, 32000, 16)), Chunk("junk", Text("tail"))});
  const auto read = AudioClip::LoadWav(Write("chunks.wav", file));
  ASSERT_TRUE(read) << read.error();
  const auto& clip = *read;
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->sampleRate, 32000);
  EXPECT_EQ(clip->frameCount(), 2u);
  EXPECT_FLOAT_EQ(clip->length(), 2.0f / 32000.0f);
  EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, -0.5f, 0.0f, 32767.0f / 32768.0f}));
}

TEST_F(AudioClipFiles, BadFilesGiveNullAndAnErrorNamingTheFileAndTheProblem) {
  const Bytes fmt16 = Chunk("fmt ", FormatBody(1, 1, 8000, 16));
  Bytes shortFormat = FormatBody(1, 1, 8000, 16);
  // Two bytes short of the 16 required, which cuts off the bits-per-sample field.
  shortFormat.resize(14);
  Bytes wrongBlockAlign = FormatBody(1, 2, 8000, 16);
  // Byte 12 is the low byte of block align, after tag, channels, rate and byte rate (2 + 2 + 4 +
  // 4). Two 16-bit channels need 4 there.
  wrongBlockAlign[12] = 3;
  Bytes cutData = MonoPcm16({1, 2, 3, 4});
  // Four samples make a 52-byte file. Cutting 3 leaves 49, so the data chunk declares 8 bytes
  // while only 5 follow its header at bytes 36 to 43.
  cutData.resize(cutData.size() - 3);
  // Each case breaks one rule and gives the part of the message that must name it. The numbers
  // follow from the layout: the LIST chunk at byte 12 has its body at byte 20, where its own 2
  // bytes and the 24-byte format chunk leave 26. A case that is meant to fail on its format still
  // carries an empty data chunk, so a missing one cannot be the reason.
  const struct {
    const char* name;
    Bytes bytes;
    const char* problem;
  } cases[] = {
      {"empty", {}, "file is empty"},
      {"not riff", Text("just some text, not a sound at all"), "not a WAV file"},
      {"riff but not wave", Join({Text("RIFF"), Bytes{4, 0, 0, 0}, Text("AVI ")}),
       "not a WAV file"},
      {"truncated data chunk", cutData,
       "data chunk at byte 36 declares 8 bytes but only 5 remain (truncated file)"},
      {"chunk beyond end", Riff({Chunk("LIST", Text("ab"), 1000), fmt16}),
       "chunk 'LIST' at byte 12 declares 1000 bytes but only 26 remain"},
      {"unsupported format", Riff({Chunk("fmt ", FormatBody(85, 1, 8000, 16)), Chunk("data", {})}),
       "unsupported WAV format 85 (accepted: PCM 8/16/24/32-bit, IEEE float 32-bit)"},
      {"extensible of unsupported format",
       Riff({Chunk("fmt ", ExtensibleBody(2, 1, 8000, 16)), Chunk("data", {})}),
       "unsupported WAV format 2"},
      {"short extensible format",
       Riff({Chunk("fmt ", FormatBody(0xFFFE, 1, 8000, 16)), Chunk("data", {})}),
       "extensible 'fmt ' chunk is 16 bytes (needs 40)"},
      {"12-bit pcm", Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 12)), Chunk("data", {})}),
       "unsupported PCM sample size of 12 bits"},
      {"64-bit float", Riff({Chunk("fmt ", FormatBody(3, 1, 8000, 64)), Chunk("data", {})}),
       "unsupported IEEE float sample size of 64 bits"},
      {"six channels", Riff({Chunk("fmt ", FormatBody(1, 6, 8000, 16)), Chunk("data", {})}),
       "unsupported channel count 6 (accepted: 1 or 2)"},
      {"zero rate", Riff({Chunk("fmt ", FormatBody(1, 1, 0, 16)), Chunk("data", {})}),
       "sample rate 0 is not valid"},
      {"wrong block align", Riff({Chunk("fmt ", wrongBlockAlign), Chunk("data", {})}),
       "block align 3 does not match 2 channel(s) of 16 bits (expected 4)"},
      {"short format", Riff({Chunk("fmt ", shortFormat), Chunk("data", {})}),
       "'fmt ' chunk is 14 bytes (needs at least 16)"},
      {"no data", Riff({fmt16}), "no 'data' chunk"},
      {"no format", Riff({Chunk("data", {0, 0})}), "no 'fmt ' chunk"},
      {"ends inside a chunk header", Join({Riff({fmt16}), Text("dat")}),
       "no 'data' chunk (file ends inside a chunk header at byte 36)"},
      {"partial frame",
       Riff({Chunk("fmt ", FormatBody(1, 2, 8000, 16)), Chunk("data", {1, 2, 3, 4, 5, 6})}),
       "data chunk of 6 bytes is not a whole number of 4-byte frames"},
  };
  for (const auto& c : cases) {
    const fs::path path = Write("bad.wav", c.bytes);
    const auto read = AudioClip::LoadWav(path);
    EXPECT_FALSE(read) << c.name;
    const std::string& error = read.error();
    // Finding the prefix at position 0 means the message starts with the path, so a log line tells
    // which file is bad.
    EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(AudioClipFiles, MissingFileIsAnError) {
  // The folder "sounds" is never created, so this also covers a missing parent folder.
  const fs::path path = dir_ / "sounds" / "win.wav";
  const auto read = AudioClip::LoadWav(path);
  EXPECT_FALSE(read);
  EXPECT_EQ(read.error(), path.string() + ": cannot open file");
  EXPECT_FALSE(AudioClip::LoadWav(Write("bad.wav", Text("nope"))));
}

// Outside input: any cut or damaged byte must give an error or a sane clip, never a bad read.
TEST_F(AudioClipFiles, CutOrDamagedFilesFailCleanly) {
  // Five samples take 10 bytes after the 44-byte header, 54 in all. Each shorter length must fail,
  // even 44, where the header is whole but the declared 10 bytes of data are absent.
  const Bytes good = MonoPcm16({100, -200, 300, -400, 500});
  for (std::size_t size = 0; size < good.size(); ++size) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    const auto read = AudioClip::LoadWav(Write("cut.wav", cut));
    EXPECT_FALSE(read) << size << " bytes";
    EXPECT_FALSE(read.error().empty()) << size << " bytes";
  }
  // Covers each header byte and leaves the samples alone, since any sample value is valid. Some
  // damage still gives a readable file, a changed sample rate for instance, so both outcomes are
  // allowed and each has its own checks.
  for (std::size_t at = 0; at < 44; ++at) {
    for (std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
      Bytes damaged = good;
      damaged[at] = value;
      const auto read = AudioClip::LoadWav(Write("damaged.wav", damaged));
      const std::string& error = read.error();
      if (read) {
        const auto& clip = *read;
        EXPECT_GE(clip->channels, 1);
        EXPECT_EQ(clip->samples.size() % static_cast<std::size_t>(clip->channels), 0u);
        // An accepted sample takes at least one byte, so a clip with more samples than the file
        // has bytes would have been read from beyond its end.
        EXPECT_LE(clip->samples.size(), good.size());
      } else {
        EXPECT_FALSE(error.empty()) << "byte " << at << " = " << int{value};
      }
    }
  }
}

TEST(AudioClip, SynthesizeMakesAMonoClipInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The values 3 and -3 are clamped to full scale and the non-number becomes silence, as for float
  // files. Four samples at 1000 Hz last 0.004 s.
  const auto clip = AudioClip::Synthesize("blip", 1000, {0.5f, 3.0f, -3.0f, nan});
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name, "blip");
  EXPECT_EQ(clip->channels, 1);
  EXPECT_FLOAT_EQ(clip->length(), 0.004f);
  EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, 1.0f, -1.0f, 0.0f}));

  LogCapture log;
  EXPECT_EQ(AudioClip::Synthesize("blip", 0, {0.5f}), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "AudioClip 'blip': sample rate 0 is not valid"));
  // With zero channels there is no frame size to write, so the encoder gives no bytes at all
  // instead of a broken header.
  EXPECT_TRUE(EncodeWav16(AudioClip{"broken", 8000, 0, {0.5f}}).empty());
}

TEST(AudioClipTone, GameSoundsLastTheSumOfTheirNotesAndStayWithinVolume) {
  const struct {
    const char* name;
    ToneSpec spec;
  } cases[] = {
      {"win jingle",
       {{{523.25f, 0.12f}, {659.25f, 0.12f}, {783.99f, 0.12f}, {1046.5f, 0.3f}},
        Waveform::Triangle,
        0.6f}},
      {"lose buzz", {{{110.0f, 0.25f}, {0.0f, 0.05f}, {92.5f, 0.4f}}, Waveform::Square, 0.4f}},
      {"sizzle", {{{6000.0f, 0.7f}}, Waveform::Noise, 0.3f, 0.05f, 0.3f}},
      {"pop", {{{880.0f, 0.03f}, {1320.0f, 0.03f}}, Waveform::Sine, 0.8f, 0.002f, 0.02f, 22050}},
  };
  for (const auto& c : cases) {
    const auto clip = AudioClip::Tone(c.name, c.spec);
    ASSERT_NE(clip, nullptr) << c.name;
    float total = 0.0f;
    for (const ToneNote& note : c.spec.notes) total += note.duration;
    // A length is a whole number of samples, so it may differ from the sum of the notes by up to
    // one sample period.
    EXPECT_NEAR(clip->length(), total, 1.0f / static_cast<float>(c.spec.sampleRate)) << c.name;
    EXPECT_EQ(clip->channels, 1) << c.name;
    EXPECT_EQ(clip->sampleRate, c.spec.sampleRate) << c.name;
    float peak = 0.0f;
    for (float sample : clip->samples) peak = std::max(peak, std::abs(sample));
    EXPECT_LE(peak, c.spec.volume) << c.name;
    // The lower bound catches a tone that is silent or far too quiet, which the upper bound alone
    // would let through.
    EXPECT_GT(peak, 0.5f * c.spec.volume) << c.name;
    // The envelope starts and ends every sound in silence, so it never clicks.
    EXPECT_EQ(clip->samples.front(), 0.0f) << c.name;
    EXPECT_EQ(clip->samples.back(), 0.0f) << c.name;
  }
}

TEST(AudioClipTone, WaveformsHaveTheirShape) {
  // 1000 Hz at 8000 Hz is an eighth of a cycle a sample; no envelope, full volume.
  const struct {
    Waveform waveform;
    float expected[8];
  } cases[] = {
      {Waveform::Sine,
       {0.0f, 0.70710678f, 1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f, -0.70710678f}},
      {Waveform::Square, {1, 1, 1, 1, -1, -1, -1, -1}},
      {Waveform::Triangle, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f}},
  };
  for (const auto& c : cases) {
    // At 8000 Hz the 0.002 s note gives 16 samples, two full cycles of the eight expected values,
    // and the 0.001 s note gives 8 more. Its frequency of 0 makes it a rest, so those must be
    // exactly silent.
    const auto clip = AudioClip::Tone(
        "wave", {{{1000.0f, 0.002f}, {0.0f, 0.001f}}, c.waveform, 1.0f, 0.0f, 0.0f, 8000});
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->samples.size(), 24u);
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_NEAR(clip->samples[i], c.expected[i % 8], 1e-5f)
          << static_cast<int>(c.waveform) << " sample " << i;
    }
    for (std::size_t i = 16; i < 24; ++i) EXPECT_EQ(clip->samples[i], 0.0f) << "rest sample " << i;
  }
}

// Equal samples from two calls mean the noise carries no state over from one call to the next. The
// bounds on both sides then rule out a constant or one-sided signal among the 80 samples.
TEST(AudioClipTone, NoiseIsTheSameOnEveryRunButNotConstant) {
  const ToneSpec spec{{{8000.0f, 0.01f}}, Waveform::Noise, 1.0f, 0.0f, 0.0f, 8000};
  const auto first = AudioClip::Tone("hiss", spec);
  const auto second = AudioClip::Tone("hiss", spec);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->samples, second->samples);
  const auto [low, high] = std::minmax_element(first->samples.begin(), first->samples.end());
  EXPECT_LT(*low, -0.2f);
  EXPECT_GT(*high, 0.2f);
}

TEST(AudioClipTone, BadSpecsAreRefusedWithAnError) {
  // Notes are counted from 0 in the messages, so the negative duration in the second note is
  // reported as note 1. The too-long case has two valid notes of 50 s each: the limit applies to
  // their sum of 100 s.
  const struct {
    const char* name;
    ToneSpec spec;
    const char* problem;
  } cases[] = {
      {"zero rate",
       {{{440.0f, 0.1f}}, Waveform::Sine, 0.5f, 0.0f, 0.0f, 0},
       "sample rate 0 is not valid"},
      {"negative duration", {{{440.0f, 0.1f}, {440.0f, -1.0f}}}, "note 1 has frequency"},
      {"nan frequency",
       {{{std::numeric_limits<float>::quiet_NaN(), 0.1f}}},
       "note 0 has frequency"},
      {"too long", {{{440.0f, 50.0f}, {440.0f, 50.0f}}}, "lasts 100"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps an earlier case's error from satisfying this one.
    LogCapture log;
    EXPECT_EQ(AudioClip::Tone("bad", c.spec), nullptr) << c.name;
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Tone 'bad': ")) << c.name;
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.problem)) << c.name;
  }
}

}  // namespace
}  // namespace engine
