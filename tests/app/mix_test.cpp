// The mix of a whole level as a player hears it: full, and never over full scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "engine/asset_cache.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/random.h"
#include "engine/world.h"
#include "support/temp_folder.h"

namespace {

// Pulls the mix by the frame clock, as the silent device does, and keeps its level.
class MeasuringDevice : public engine::AudioDevice {
 public:
  // Stores the format and the callback and reports success without touching any hardware. The
  // device starts paused, so Advance pulls nothing until SetPaused(false) arrives.
  engine::Result<void> Open(int sampleRate, int channels, engine::MixCallback mix) override {
    rate_ = sampleRate;
    channels_ = channels;
    mix_ = std::move(mix);
    return {};
  }
  // Without a callback Advance returns at once, while the peak and the sums stay readable.
  void Close() override { mix_ = nullptr; }
  void SetPaused(bool paused) override { paused_ = paused; }
  void Advance(float seconds) override {
    if (paused_ || !mix_) return;
    seconds_ += seconds;
    // The frames due come from the total time, not from this step alone, so rounding never adds
    // up. At a rate of 1000 and steps of 1/60 s the totals round to 17, 33 and 50, giving pulls of
    // 17, 16 and 17 frames.
    const auto due = static_cast<long long>(std::llround(seconds_ * rate_));
    const int frames = static_cast<int>(due - pulled_);
    pulled_ = due;
    if (frames <= 0) return;
    buffer_.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_), 0.0f);
    mix_(buffer_.data(), frames);
    for (float v : buffer_) {
      peak_ = std::max(peak_, std::fabs(v));
      squares_ += static_cast<double>(v) * v;
    }
    samples_ += buffer_.size();
  }
  int sampleRate() const override { return rate_; }
  int channels() const override { return channels_; }

  float peak() const { return peak_; }
  // Ten times the log of the mean square equals twenty times the log of the RMS: a mean square of
  // 0.01 gives -20 dB. The -999 avoids dividing by zero before the first pull.
  double rmsDb() const { return samples_ > 0 ? 10.0 * std::log10(squares_ / static_cast<double>(samples_)) : -999; }

 private:
  engine::MixCallback mix_;
  int rate_ = 0, channels_ = 0;
  bool paused_ = true;
  double seconds_ = 0;
  long long pulled_ = 0;
  std::vector<float> buffer_;
  float peak_ = 0;
  double squares_ = 0;
  std::size_t samples_ = 0;
};

TEST(Mix, AWholeLevelIsFullAndNeverOverFullScale) {
  test_support::TempFolder data("emberchef-mix");
  engine::Random::Seed(7);
  engine::World world({EMBER_ASSETS_DIR, data.path(), {1080, 1920}});
  auto device = std::make_unique<MeasuringDevice>();
  // Taken before the move empties the pointer; it relies on the world's audio system keeping the
  // device until the checks below.
  MeasuringDevice& measured = *device;
  world.audio().SetDevice(std::move(device));
  emberchef::AutoplaySettings settings;
  settings.levels = 1;
  std::FILE* out = std::tmpfile();
  emberchef::AutoplayPlayer player(settings, out, world);
  world.Start();
  // The bound of 3600 frames stops a stuck player from looping forever; finished() then fails the
  // test.
  for (int frame = 0; frame < 60 * 60 && player.BeforeFrame(); ++frame) world.Frame(settings.frameSeconds);
  std::fclose(out);
  ASSERT_TRUE(player.finished());
  std::printf("level 1 mixed: peak %.3f (%.1f dBFS), RMS %.1f dBFS\n", measured.peak(),
              20.0 * std::log10(measured.peak()), measured.rmsDb());
  EXPECT_LE(measured.peak(), engine::AudioSystem::LIMITER_CEILING + 1e-6f);
  EXPECT_GT(measured.peak(), 0.7f) << "the loudest moments reach the limiter's ceiling region";
  EXPECT_GT(measured.rmsDb(), -22.0) << "a full mix, not a quiet one";
}

TEST(Mix, CookingSoundsEndBeforeTheNextItemAndMusicLoopsAreEightBars) {
  engine::AssetCache assets(EMBER_ASSETS_DIR);
  // A clip that fails to load returns 0.0, which would pass the upper bound below, so ADD_FAILURE
  // is what fails the test.
  const auto seconds = [&](const std::string& name) {
    auto clip = assets.Load<engine::AudioClip>("sounds/" + name + ".wav");
    if (!clip) ADD_FAILURE() << clip.error();
    return clip ? static_cast<double>((*clip)->frameCount()) / (*clip)->sampleRate : 0.0;
  };
  for (const char* cook : {"cook_chicken", "cook_steak", "cook_popcorn"}) EXPECT_LT(seconds(cook), 0.4) << cook;
  // Eight bars of four beats at each level's tempo.
  const struct {
    int level;
    int bpm;
  } loops[] = {{1, 112}, {2, 118}, {3, 96}, {4, 124}, {5, 132}};
  for (const auto& loop : loops) {
    // Level 1 at 112 beats a minute: 32 beats * 60 / 112 is about 17.143 s, and the file may
    // differ by 10 ms.
    EXPECT_NEAR(seconds("music_level" + std::to_string(loop.level)), 8 * 4 * 60.0 / loop.bpm, 0.01)
        << "level " << loop.level;
  }
}

}  // namespace
