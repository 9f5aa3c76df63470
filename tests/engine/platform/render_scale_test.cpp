#include "engine/platform/render_scale.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr double REFRESH_MS = 1000.0 / 60.0;

// Runs `count` frames of `intervalMs`; how many of them changed the ratio.
int Frames(RenderScale& scale, int count, double intervalMs) {
  int changes = 0;
  for (int i = 0; i < count; ++i) changes += scale.AddFrame(intervalMs) ? 1 : 0;
  return changes;
}

// Frames of `intervalMs` until the ratio changes (at most `limit`); how many ran.
int FramesUntilChange(RenderScale& scale, double intervalMs, int limit) {
  for (int i = 1; i <= limit; ++i) {
    if (scale.AddFrame(intervalMs)) return i;
  }
  return limit;
}

TEST(RenderScale, FramesThatKeepUpKeepTheDevicesRatio) {
  RenderScale scale(3.0f);
  EXPECT_EQ(Frames(scale, 2000, REFRESH_MS), 0);
  EXPECT_FLOAT_EQ(scale.ratio(), 3.0f);
  EXPECT_NEAR(scale.displayIntervalMs(), REFRESH_MS, 1e-9);
}

TEST(RenderScale, SlowFramesLowerTheRatioDownToOnePixelPerCssPixelAndRoomRaisesItBack) {
  RenderScale scale(3.0f);
  Frames(scale, 60, REFRESH_MS);  // the display's rate
  Frames(scale, 30, 2 * REFRESH_MS);
  EXPECT_LT(scale.ratio(), 3.0f) << "a second of frames that miss every other refresh";
  Frames(scale, 600, 2 * REFRESH_MS);
  EXPECT_FLOAT_EQ(scale.ratio(), 1.0f) << "never below one buffer pixel per CSS pixel";

  // A short run of good frames is not room enough; a long one is, step by step.
  Frames(scale, 100, REFRESH_MS);
  EXPECT_FLOAT_EQ(scale.ratio(), 1.0f);
  Frames(scale, 6 * RenderScale::MAX_RAISE_WAIT, REFRESH_MS);
  EXPECT_FLOAT_EQ(scale.ratio(), 3.0f);
}

TEST(RenderScale, ARatioThatWasTooMuchWaitsLongerBeforeItIsTriedAgain) {
  RenderScale scale(2.0f);
  Frames(scale, 60, REFRESH_MS);
  FramesUntilChange(scale, 2 * REFRESH_MS, 100);
  const float lowered = scale.ratio();
  ASSERT_LT(lowered, 2.0f);
  // Raised after a wait, then too slow again at once: the next raise waits longer.
  const int waited = FramesUntilChange(scale, REFRESH_MS, 20000);
  ASSERT_GT(scale.ratio(), lowered);
  FramesUntilChange(scale, 2 * REFRESH_MS, 100);
  ASSERT_FLOAT_EQ(scale.ratio(), lowered);
  EXPECT_GT(FramesUntilChange(scale, REFRESH_MS, 20000), waited);
}

TEST(RenderScale, OneLateFrameNowAndThenOrAScreenAtRatioOneChangesNothing) {
  RenderScale scale(3.0f);
  for (int i = 0; i < 100; ++i) {
    Frames(scale, 29, REFRESH_MS);
    Frames(scale, 1, 3 * REFRESH_MS);
  }
  EXPECT_FLOAT_EQ(scale.ratio(), 3.0f);

  RenderScale plain(1.0f);
  EXPECT_EQ(Frames(plain, 300, 3 * REFRESH_MS), 0);
  EXPECT_FLOAT_EQ(plain.ratio(), 1.0f);
}

TEST(RenderScale, ANewDeviceRatioClampsAtOnce) {
  RenderScale scale(3.0f);
  scale.SetDeviceRatio(2.0f);
  EXPECT_FLOAT_EQ(scale.ratio(), 2.0f);
  scale.SetDeviceRatio(0.5f);  // a zoomed-out page: still one buffer pixel per CSS pixel
  EXPECT_FLOAT_EQ(scale.ratio(), 1.0f);
}

}  // namespace
}  // namespace engine
