/*
 * Checks playback by stepping a World through fixed frames, with a silent device taking the place
 * of sound output. Play hands a source to the world's audio system, each frame moves its position
 * on, and the tests read that position and the count of playing sources. The mixing tests skip the
 * frames and call Mix on a buffer of their own, so that they can compare samples. The rest covers
 * loading clips by name, reading a source's fields from data and the silent device's clock.
 */
#include "engine/audio/audio_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/asset_cache.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/builtin_tones.h"
#include "engine/audio/silent_audio_device.h"
#include "engine/audio/audio_clip.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "tests/engine/field_reading.h"
#include "engine/world.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using test_support::ReadField;

// Fifty frames a second, so a 0.5 s clip lasts exactly 25 frames; the frame counts below follow
// from this.
constexpr float FRAME = 0.02f;

std::shared_ptr<const AudioClip> Silence(float seconds) {
  return AudioClip::Synthesize("silence", AudioSystem::SAMPLE_RATE,
                               std::vector<float>(static_cast<std::size_t>(seconds * AudioSystem::SAMPLE_RATE)));
}

// Fills the clip in directly because Synthesize makes only mono clips. Nothing is checked or
// clamped here, so samples must hold a whole number of frames.
std::shared_ptr<const AudioClip> Clip(int rate, int channels, std::vector<float> samples) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "test";
  clip->sampleRate = rate;
  clip->channels = channels;
  clip->samples = std::move(samples);
  return clip;
}

class AudioTest : public ::testing::Test {
 protected:
  AudioTest()
      : root_(fs::temp_directory_path() / ("ember-audio-" + std::to_string(::getpid()))),
        world_(Settings()) {}
  ~AudioTest() override { fs::remove_all(root_); }

  // Runs while world_ is being initialised, so it may use root_ but not world_. The sounds folder
  // is made here for the test that writes a file into it.
  WorldSettings Settings() {
    fs::create_directories(root_ / "assets" / "sounds");
    WorldSettings settings;
    settings.assetsDir = root_ / "assets";
    settings.dataDir = root_ / "data";
    return settings;
  }

  AudioSource& Source(std::shared_ptr<const AudioClip> clip) {
    // Passing false turns off playing on creation, so a source stays quiet until its test calls
    // Play. The world owns the object and the caller only borrows the reference.
    AudioSource& source = world_.CreateObject("speaker").AddComponent<AudioSource>(false);
    source.SetClip(std::move(clip));
    return source;
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) world_.Frame(FRAME);
  }

  // Must stay declared before world_: members are initialised in this order, and Settings() reads
  // root_ to build the world.
  fs::path root_;
  World world_;
};

TEST_F(AudioTest, HalfSecondClipEndsAfterHalfASecondOfFramesNotBefore) {
  AudioSource& source = Source(Silence(0.5f));
  source.Play();
  ASSERT_TRUE(source.isPlaying());
  EXPECT_EQ(source.time(), 0.0f);
  // 24 frames of 0.02 s reach 0.48 s, just short of the end. The 25th ends the clip, which also
  // puts its time back to 0.
  Frames(24);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.48f, 1e-4f);
  Frames(1);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.time(), 0.0f);
  EXPECT_EQ(world_.audio().playingCount(), 0);
}

TEST_F(AudioTest, SoundRunsInRealTimeWhateverTheTimeScale) {
  AudioSource& source = Source(Silence(0.5f));
  source.Play();
  world_.time().SetTimeScale(0.0f);
  Frames(10);
  EXPECT_NEAR(source.time(), 0.2f, 1e-4f);
}

// The 50 paused frames add up to 1 s, twice the clip's length, so a sound that kept running would
// have ended. It held at 0.2 s with 0.3 s left, which is 15 frames: 14 still playing and one more
// to finish.
TEST_F(AudioTest, PausedApplicationHoldsTheSoundWhereItWas) {
  AudioSource& source = Source(Silence(0.5f));
  source.Play();
  Frames(10);
  world_.ReportApplicationPause(true);
  Frames(50);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.2f, 1e-4f);
  // The cast is valid only while this world runs on the silent device.
  EXPECT_TRUE(static_cast<SilentAudioDevice&>(world_.audio().device()).paused());

  world_.ReportApplicationPause(false);
  Frames(14);
  EXPECT_TRUE(source.isPlaying());
  Frames(1);
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioTest, PlayingAgainCutsTheSoundAndStartsOver) {
  AudioSource& source = Source(Silence(0.5f));
  source.Play();
  Frames(20);
  source.Play();
  EXPECT_EQ(source.time(), 0.0f);
  EXPECT_EQ(world_.audio().playingCount(), 1);
  // The first start had reached 0.4 s and would end after 5 more frames. Lasting 24 shows that the
  // second Play began at 0, and the count of 1 that it replaced the sound instead of adding
  // another.
  Frames(24);
  EXPECT_TRUE(source.isPlaying());
  Frames(1);
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioTest, LoopingSoundWrapsAndStopStopsIt) {
  AudioSource& source = Source(Silence(0.5f));
  source.SetLoop(true);
  source.Play();
  Frames(30);
  EXPECT_TRUE(source.isPlaying());
  // 30 frames are 0.6 s, which wraps once around the 0.5 s clip to 0.1 s.
  EXPECT_NEAR(source.time(), 0.1f, 1e-4f);
  source.Stop();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(world_.audio().playingCount(), 0);
}

TEST_F(AudioTest, SourceThatIsSwitchedOffFallsSilent) {
  const struct {
    const char* name;
    void (*switchOff)(AudioSource&);
  } cases[] = {
      {"disabled", [](AudioSource& s) { s.SetEnabled(false); }},
      {"deactivated", [](AudioSource& s) { s.object().SetActive(false); }},
      {"destroyed", [](AudioSource& s) { s.object().Destroy(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSource& source = Source(Silence(0.5f));
    source.Play();
    ASSERT_EQ(world_.audio().playingCount(), 1);
    c.switchOff(source);
    // The frame gives a switch-off time to take effect. Afterwards the audio system is asked
    // instead of the source, whose object may be gone once destroyed.
    Frames(1);
    EXPECT_EQ(world_.audio().playingCount(), 0);
  }
}

TEST_F(AudioTest, SwitchedOffSourceDoesNotStartAndSaysWhy) {
  AudioSource& source = Source(Silence(0.5f));
  source.SetEnabled(false);
  LogCapture log;
  source.Play();
  EXPECT_FALSE(source.isPlaying());
  // The warning names the object, so it can be found in a scene with many sources.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"speaker\""));
  EXPECT_TRUE(log.Contains("disabled"));
}

TEST_F(AudioTest, PlayWithoutAClipSaysSo) {
  AudioSource& source = Source(nullptr);
  LogCapture log;
  source.Play();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no clip is set"));
}

TEST_F(AudioTest, PlaysOnCreationOnlyWhenAskedTo) {
  for (bool playOnCreation : {true, false}) {
    SCOPED_TRACE(playOnCreation);
    std::vector<std::unique_ptr<Object>> batch;
    // The object is put together before it enters the world, because a source that plays on
    // creation needs its clip by then. Moving the batch moves only the pointers, so the reference
    // to the attached source stays valid.
    batch.push_back(std::make_unique<Object>(world_, "jingle"));
    auto source = std::make_unique<AudioSource>(playOnCreation);
    source->SetClip(Silence(0.5f));
    AudioSource& attached = static_cast<AudioSource&>(batch[0]->AttachUncreated(std::move(source)));
    world_.Enter(std::move(batch), nullptr);
    EXPECT_EQ(attached.isPlaying(), playOnCreation);
  }
  EXPECT_TRUE(AudioSource().playOnCreation());
}

TEST_F(AudioTest, SettingAnotherClipStopsTheSound) {
  AudioSource& source = Source(Silence(0.5f));
  source.Play();
  source.SetClip(Silence(0.2f));
  EXPECT_FALSE(source.isPlaying());
}

// Each expected list holds four stereo frames. In the first case 0.5 at volume 0.5 gives 0.25 on
// both sides, with silence once the three frames run out. In the last, half the rate means half a
// source frame per output frame: positions 0, 0.5, 1 and 1.5 give 0, 0.4, 0.8 and 0.8, the last
// frame being held where there is no next one.
TEST(AudioMix, MixesPlayingSourcesIntoTheDeviceFormat) {
  const struct {
    const char* name;
    int rate;
    int channels;
    std::vector<float> samples;
    float volume;
    std::vector<float> expected;  // stereo frames
  } cases[] = {
      {"mono to both channels, scaled", 44100, 1, {0.5f, -0.25f, 1.0f}, 0.5f,
       {0.25f, 0.25f, -0.125f, -0.125f, 0.5f, 0.5f, 0, 0}},
      {"stereo keeps its sides", 44100, 2, {0.5f, -0.5f, 0.25f, -0.25f}, 1.0f, {0.5f, -0.5f, 0.25f, -0.25f, 0, 0, 0, 0}},
      {"half rate is stretched between frames", 22050, 1, {0.0f, 0.8f}, 1.0f, {0, 0, 0.4f, 0.4f, 0.8f, 0.8f, 0.8f, 0.8f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world(WorldSettings{std::string(EMBER_TEST_FIXTURES) + "/empty",
                              fs::temp_directory_path() / ("ember-mix-" + std::to_string(::getpid())), {1080, 1920}});
    AudioSource& source = world.CreateObject("speaker").AddComponent<AudioSource>(false);
    source.SetClip(Clip(c.rate, c.channels, c.samples));
    source.SetVolume(c.volume);
    source.Play();
    // Filled with 9 so that a sample Mix leaves untouched shows up; the silent tail must be
    // written as well.
    std::vector<float> out(c.expected.size(), 9.0f);
    world.audio().Mix(out.data(), static_cast<int>(out.size() / 2));
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "sample " << i;
    EXPECT_FALSE(source.isPlaying());
  }
  fs::remove_all(fs::temp_directory_path() / ("ember-mix-" + std::to_string(::getpid())));
}

TEST_F(AudioTest, MixAddsSourcesAndLimitsTheSumBelowFullScale) {
  constexpr int RATE = AudioSystem::SAMPLE_RATE;
  // Both sources play for the first 0.1 s and reach 1.5 together, so the limiter must turn them
  // down. After that the longer one is alone at 0.75.
  AudioSource& a = Source(Clip(RATE, 1, std::vector<float>(RATE / 2, 0.75f)));      // 0.5 s
  AudioSource& b = Source(Clip(RATE, 1, std::vector<float>(RATE / 10, 0.75f)));     // 0.1 s
  a.Play();
  b.Play();
  std::vector<float> out(static_cast<std::size_t>(RATE) * 2 * 4 / 10);  // 0.4 s of stereo frames
  world_.audio().Mix(out.data(), static_cast<int>(out.size() / 2));
  // Turns a time into the left sample of its frame, two floats per frame. The time must stay below
  // the 0.4 s that were mixed, which bounds the release that can be tested here.
  const auto at = [&](float seconds) { return out[static_cast<std::size_t>(seconds * RATE) * 2]; };
  float loudest = 0;
  for (float v : out) loudest = std::max(loudest, std::fabs(v));
  EXPECT_LE(loudest, AudioSystem::LIMITER_CEILING + 1e-6f) << "never over the ceiling, never clipped";
  EXPECT_FLOAT_EQ(at(0), AudioSystem::LIMITER_CEILING) << "1.5 together: turned down at once";
  EXPECT_FLOAT_EQ(at(0.05f), AudioSystem::LIMITER_CEILING);
  // Alone again, the one left comes back up to its own level within the release, and stays.
  EXPECT_LT(at(0.12f), 0.75f);
  // The quotient is the gain that brought 1.5 down to the ceiling. At 0.12 s the level lies above
  // what that gain would give and below 0.75, so the gain is rising gradually and does not jump.
  EXPECT_GT(at(0.12f), 0.75f * AudioSystem::LIMITER_CEILING / 1.5f);
  EXPECT_FLOAT_EQ(at(0.1f + AudioSystem::LIMITER_RELEASE), 0.75f);
  EXPECT_FLOAT_EQ(world_.audio().limiterGain(), 1.0f);
}

TEST_F(AudioTest, ClipAssetsComeFromFilesOrBuiltInTones) {
  // 2205 samples at 22050 Hz are 0.1 s. The loaded clip must keep this rate and frame count, since
  // fitting a clip to the device's rate is left to mixing.
  const AudioClip beep = *Clip(22050, 1, std::vector<float>(2205, 0.25f));
  const std::vector<std::uint8_t> wav = EncodeWav16(beep);
  std::ofstream(root_ / "assets" / "sounds" / "beep.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

  Result<std::shared_ptr<const AudioClip>> file = world_.assets().Load<AudioClip>("sounds/beep.wav");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ((*file)->sampleRate, 22050);
  EXPECT_EQ((*file)->frameCount(), 2205u);

  for (const char* name : {"win", "lose", "sizzle", "pop", "chime", "click", "boom"}) {
    SCOPED_TRACE(name);
    Result<std::shared_ptr<const AudioClip>> tone = world_.assets().Load<AudioClip>(std::string(BUILTIN_TONE_PREFIX) + name);
    ASSERT_TRUE(tone) << tone.error();
    EXPECT_GT((*tone)->length(), 0.0f);
    EXPECT_NE(BuiltinToneNames().find(name), std::string::npos);
  }
  // Compares pointers, not samples: a second load must return the same shared clip instead of
  // making the tone again.
  EXPECT_EQ(*world_.assets().Load<AudioClip>("tone:win"), *world_.assets().Load<AudioClip>("tone:win"));
}

// Each message must repeat what is needed to mend the data, such as the name asked for or the
// tones that exist. A path leading out of the assets folder is refused for being outside, whether
// or not such a file exists.
TEST_F(AudioTest, BadClipNamesSayWhatIsWrongAndWhatIsAccepted) {
  const struct {
    const char* name;
    std::vector<const char*> said;
  } cases[] = {
      {"tone:trumpet", {"tone:trumpet", "no such built-in tone", "win", "sizzle"}},
      {"sounds/missing.wav", {"sounds/missing.wav", "cannot open"}},
      {"../outside.wav", {"../outside.wav", "not a path inside the assets folder"}},
      {"", {"not a path inside the assets folder"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::shared_ptr<const AudioClip>> clip = world_.assets().Load<AudioClip>(c.name);
    EXPECT_FALSE(clip);
    for (const char* text : c.said) EXPECT_NE(clip.error().find(text), std::string::npos) << clip.error();
  }
}

TEST_F(AudioTest, SourceFieldsReadFromData) {
  AudioSource& source = Source(nullptr);
  // ReadField returns an empty text on success and the problem otherwise. The clip field takes an
  // asset name and loads it through the cache, so a bad name fails here and not at Play.
  EXPECT_EQ(ReadField(source, "clip", "tone:pop", world_.assets()), "");
  EXPECT_EQ(ReadField(source, "playOnCreation", false, world_.assets()), "");
  EXPECT_EQ(ReadField(source, "volume", 0.25, world_.assets()), "");
  EXPECT_EQ(ReadField(source, "loop", true, world_.assets()), "");
  ASSERT_NE(source.clip(), nullptr);
  EXPECT_EQ(source.clip()->name, "tone:pop");
  EXPECT_FALSE(source.playOnCreation());
  EXPECT_FLOAT_EQ(source.volume(), 0.25f);
  EXPECT_TRUE(source.loop());
  EXPECT_NE(ReadField(source, "clip", "tone:nope", world_.assets()).find("no such built-in tone"), std::string::npos);
}

TEST(SilentAudioDevice, PullsFramesAsRealTimePassesWithoutDrift) {
  SilentAudioDevice device;
  std::int64_t pulled = 0;
  ASSERT_TRUE(device.Open(48000, 2, [&pulled](float* out, int frames) {
    // This device passes no buffer, only a frame count, so a callback must do without one when the
    // pointer is null.
    EXPECT_EQ(out, nullptr);
    pulled += frames;
  }));
  device.Advance(1.0f);
  EXPECT_EQ(pulled, 0) << "opens paused";
  device.SetPaused(false);
  // 3000 steps of 1/60 s make 50 s, or 800 frames a step. A float cannot hold 1/60 exactly, so
  // dropping fractions at each step would miss the exact total. The second that passed while
  // paused must not be made up for either.
  for (int i = 0; i < 3000; ++i) device.Advance(1.0f / 60.0f);
  EXPECT_EQ(pulled, 48000 * 50);
  const Result<void> refused = device.Open(0, 2, nullptr);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("accepted"), std::string::npos);
}

}  // namespace
}  // namespace engine
