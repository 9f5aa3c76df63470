/*
 * Feeds frame times to Time::BeginFrame and checks the number of physics steps it returns, along
 * with the scaled and real clocks.
 */
#include "engine/time.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Time, PhysicsStepsAndGameTimeFollowTheScaleAndTheFixedStep) {
  struct Case {
    const char* what;
    float scale;
    float fixedStep;
    int steps;       // over 50 frames of 0.02 s
    float gameTime;  // after them
  } cases[] = {
      {"scale 1", 1.0f, 0.02f, 50, 1.0f},
      {"scale 0.5", 0.5f, 0.02f, 25, 0.5f},
      {"scale 0 freezes game time and steps", 0.0f, 0.02f, 0, 0.0f},
      {"shorter fixed step", 1.0f, 0.01f, 100, 1.0f},
  };
  for (const Case& c : cases) {
    Time time;
    time.SetTimeScale(c.scale);
    time.SetFixedDeltaTime(c.fixedStep);
    int steps = 0;
    // At scale 0.5 a 0.02 s frame adds 0.01 s of game time, so a 0.02 s step falls due every
    // second frame on average: 25 in 50 frames. With a 0.01 s step at scale 1 a frame owes two,
    // hence 100.
    for (int frame = 0; frame < 50; ++frame) steps += time.BeginFrame(0.02f);
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_NEAR(time.time(), c.gameTime, 1e-4f) << c.what;
    EXPECT_NEAR(time.realtimeSinceStartup(), 1.0f, 1e-4f) << c.what;  // real time runs on
    EXPECT_EQ(time.frameCount(), 50) << c.what;
  }
}

TEST(Time, ARealFrameTimeIsClampedSoAStallCausesNoBurst) {
  Time time;
  EXPECT_EQ(time.BeginFrame(5.0f), 5);  // 0.1 s at most: five steps, not 250
  EXPECT_FLOAT_EQ(time.unscaledDeltaTime(), 0.1f);
  EXPECT_FLOAT_EQ(time.deltaTime(), 0.1f);
  // A negative frame time counts as 0. The zero steps also show that the time cut from the 5 s
  // stall was dropped, not carried over.
  EXPECT_EQ(time.BeginFrame(-1.0f), 0);
  EXPECT_FLOAT_EQ(time.unscaledDeltaTime(), 0.0f);
  time.SetTimeScale(-2);  // a negative scale is 0
  EXPECT_EQ(time.timeScale(), 0.0f);
}

}  // namespace
}  // namespace engine
