/*
 * Runs SdlAudioDevice through opening, unpausing, closing and a refused format. The callback
 * counts its own calls, and the tests read that count to see when samples are pulled.
 */
#include "engine/platform/desktop/sdl_audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace engine {
namespace {

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// SDL's "dummy" driver stands in for a sound card: it pulls samples in real time and plays
// nothing, so the device can be checked on any machine.
class SdlAudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { ::unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(SdlAudioDeviceTest, PullsFloatFramesOnlyWhileUnpausedAndNeverAfterClose) {
  SdlAudioDevice device;
  // SDL calls back from its own audio thread while the test thread reads the count, so it must be
  // atomic.
  std::atomic<int> calls{0};
  const Result<void> opened = device.Open(44100, 2, [&calls](float* out, int frames) {
    // Two channels are interleaved, so 512 frames would fill 1024 floats.
    for (int i = 0; i < frames * 2; ++i) out[i] = 0.25f;
    ++calls;
  });
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_GT(device.sampleRate(), 0);
  EXPECT_GT(device.channels(), 0);
  Sleep(50);
  EXPECT_EQ(calls.load(), 0) << "opened paused";
  device.SetPaused(false);
  // Polls for up to two seconds but leaves at the first call, so a slow machine passes and a fast
  // one does not wait.
  for (int waited = 0; waited < 2000 && calls.load() == 0; waited += 10) Sleep(10);
  EXPECT_GT(calls.load(), 0);
  EXPECT_GT(device.framesPulled(), 0);
  device.Close();
  // The count is read only after Close returns, as calls are still allowed up to then.
  const int afterClose = calls.load();
  Sleep(50);
  EXPECT_EQ(calls.load(), afterClose);
}

TEST_F(SdlAudioDeviceTest, RefusesFormatsItCannotPlayWithTheReason) {
  SdlAudioDevice device;
  const Result<void> opened = device.Open(0, 2, [](float*, int) {});
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.error(), "SdlAudioDevice: cannot open at 0 Hz with 2 channel(s) (accepted: both 1 or more)");
  const Result<void> output = SdlAudioDevice::OutputAvailable();
  EXPECT_TRUE(output) << output.error();
}

}  // namespace
}  // namespace engine
