/*
 * Checks CameraManager's shakes and slow motion by stepping a headless world frame by frame. The
 * fixture puts a main camera under a rig that is moved off the origin, and the tests compare
 * positions, parents and time scale after a known number of frames. Shakes are measured in game
 * time and slow motion recovers in real time, so the two groups count their frames differently.
 * The random generator is seeded, which makes the shake offsets repeatable.
 */
#include "utility/camera_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/random.h"
#include "headless_world.h"

namespace com::bramblewick::utility {
namespace {

using engine::Vec3;

// Frame length that adds up exactly in 32-bit floats (and stays below the world's longest
// frame), so durations end on known frames.
constexpr float DT = 0.0625f;

// Largest difference on a single axis, not the distance. The shake draws each axis separately, so
// an offset of (0.5, 0.5, 0.5) is within a magnitude of 0.5 although its length is about 0.87.
float MaxOffset(Vec3 a, Vec3 b) {
  return std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(a.y - b.y), std::fabs(a.z - b.z)));
}

class CameraManagerTest : public ::testing::Test {
 protected:
  // The references stay valid as long as the world keeps these objects, so tests that destroy the
  // camera must not use camera() afterwards.
  CameraManagerTest()
      : cameras(world->CreateObject("MoxTools").AddComponent<CameraManager>()),
        rig(world->CreateObject("Rig")),
        cameraObject(world->CreateObject("Main Camera", &rig.node())) {
    engine::Random::Seed(7);
    // Makes local and world positions differ: local (0, 5, -8) is (10, 5, -8) in the world, so
    // mixing up the two spaces shows.
    rig.node().SetPosition({10, 0, 0});
    cameraObject.SetTag(engine::Camera::MAIN_CAMERA_TAG);
    cameraObject.AddComponent<engine::Camera>();
    cameraObject.node().SetLocalPosition({0, 5, -8});
    // Gives the world a frame length before the first test call, which the shake's first pass
    // counts as elapsed time.
    world->Frame(DT);
  }

  engine::Node& camera() { return cameraObject.node(); }

  utility_testing::HeadlessWorld world;
  CameraManager& cameras;
  engine::Object& rig;
  engine::Object& cameraObject;
};

TEST_F(CameraManagerTest, ShakeStaysWithinTheMagnitudeAndReturnsToRest) {
  for (bool isCameraLocal : {false, true}) {
    SCOPED_TRACE(isCameraLocal ? "local" : "world");
    const Vec3 restLocal = camera().localPosition();
    const Vec3 restWorld = camera().position();
    cameras.ShakeDefaultCamera(0.5f, 0.5f, isCameraLocal);
    EXPECT_NE(camera().position(), restWorld);  // the first pass runs within the call

    float largest = 0;
    // Elapsed game time counts the frame before the call, so eight frames move it and the
    // ninth, the first to find more than 0.5 s elapsed, puts it back.
    for (int frame = 0; frame < 8; ++frame) {
      world->Frame(DT);
      float offset = MaxOffset(camera().position(), restWorld);
      // The small allowance covers float rounding when the offset is added to the rest position.
      EXPECT_LE(offset, 0.5f + 1e-5f);
      largest = std::fmax(largest, offset);
    }
    EXPECT_GT(largest, 0.0f);
    world->Frame(DT);
    EXPECT_EQ(camera().localPosition(), restLocal);
    EXPECT_EQ(camera().position(), restWorld);
    world.Frames(3, DT);  // and stays there
    EXPECT_EQ(camera().position(), restWorld);
  }
}

TEST_F(CameraManagerTest, ShakeOffsetIsTheDrawsInAxisOrderTimesTheMagnitude) {
  for (bool isCameraLocal : {false, true}) {
    SCOPED_TRACE(isCameraLocal ? "local" : "world");
    engine::Random::Seed(21);
    const float rx = engine::Random::Range(-1.0f, 1.0f);
    const float ry = engine::Random::Range(-1.0f, 1.0f);
    const float rz = engine::Random::Range(-1.0f, 1.0f);
    // Seeding again with 21 makes the shake repeat the three draws just taken, provided it draws
    // x, y and z in that order and nothing else before them.
    engine::Random::Seed(21);
    const Vec3 rest = isCameraLocal ? camera().localPosition() : camera().position();
    cameras.ShakeDefaultCamera(0, 0.5f, isCameraLocal);
    const Vec3 shaken = isCameraLocal ? camera().localPosition() : camera().position();
    EXPECT_LE(MaxOffset(shaken, rest + Vec3{rx, ry, rz} * 0.5f), 1e-5f);
    // Ends the zero-length shake, so the next pass starts from rest.
    world->Frame(DT);
  }
}

TEST_F(CameraManagerTest, ShakeOfZeroDurationMovesForOneFrame) {
  const Vec3 rest = camera().position();
  // The first pass finds 0 s elapsed, which is not above the duration, and moves the camera; the
  // next frame finds 0.0625 s and restores it.
  cameras.ShakeDefaultCamera(0, 1, false);
  EXPECT_NE(camera().position(), rest);
  world->Frame(DT);
  EXPECT_EQ(camera().position(), rest);
}

TEST_F(CameraManagerTest, ShakeLastsInGameTime) {
  const Vec3 rest = camera().position();
  world->time().SetTimeScale(0);
  // Run at scale 0 so that the frame counted by the shake's first pass is itself zero seconds
  // long.
  world->Frame(DT);
  cameras.ShakeDefaultCamera(0.25f, 1, false);
  world.Frames(50, DT);
  EXPECT_NE(camera().position(), rest);  // frozen time: never ends

  // At half speed each frame adds 0.03125 s: the shake runs while its elapsed time is at most
  // 0.25 s, so nine more frames move it and the tenth puts it back.
  world->time().SetTimeScale(0.5f);
  world.Frames(9, DT);
  EXPECT_NE(camera().position(), rest);
  world->Frame(DT);
  EXPECT_EQ(camera().position(), rest);
}

TEST_F(CameraManagerTest, OverlappingShakesEachRestoreTheirOwnStart) {
  const Vec3 rest = camera().position();
  // 0.25 s is four frames of 0.0625 s, so the fifth frame puts back the true rest position.
  cameras.ShakeDefaultCamera(0.25f, 1, false);
  const Vec3 shakenByFirst = camera().position();
  cameras.ShakeDefaultCamera(0.5f, 1, false);  // starts from the first one's offset
  world.Frames(5, DT);                         // the first is over
  EXPECT_NE(camera().position(), rest);
  // The ninth frame ends the 0.5 s shake. It restores the start it recorded, which was the first
  // shake's offset, so the camera ends away from rest.
  world.Frames(4, DT);
  EXPECT_EQ(camera().position(), shakenByFirst);
  EXPECT_NE(shakenByFirst, rest);
}

TEST_F(CameraManagerTest, ShakeOfAParentLeavesTheCameraUnderTheNewestParent) {
  const Vec3 cameraWorld = camera().position();
  const engine::Quat cameraRotation = camera().rotation();
  cameras.ShakeParentOfCamera(0, 1, false);
  world->Frame(DT);
  cameras.ShakeParentOfCamera(0, 1, true);
  world->Frame(DT);

  std::vector<engine::Object*> parents;
  // The checks below take the second match as the newer parent, relying on the world listing
  // objects in creation order.
  for (const auto& o : world->objects()) {
    if (o->name() == "Temporary_CameraParent") parents.push_back(o.get());
  }
  ASSERT_EQ(parents.size(), 2u);
  EXPECT_EQ(camera().parent(), &parents[1]->node());
  EXPECT_EQ(parents[1]->node().parent(), nullptr);  // not under the first one
  EXPECT_EQ(parents[0]->node().parent(), nullptr);
  EXPECT_LE(MaxOffset(parents[1]->node().position(), cameraWorld), 1e-5f);  // made at the camera
  EXPECT_EQ(parents[1]->node().rotation(), engine::Quat::Identity());
  EXPECT_LE(MaxOffset(camera().position(), cameraWorld), 1e-5f);
  EXPECT_EQ(camera().rotation(), cameraRotation);
}

TEST_F(CameraManagerTest, ShakeEndsWhenItsNodeIsDestroyed) {
  cameras.ShakeParentOfCamera(5, 1, false);
  world->FindObject("Temporary_CameraParent")->Destroy();
  world.Frames(3, DT);  // nothing left to move; the routine ends quietly
  EXPECT_EQ(world->FindObject("Temporary_CameraParent"), nullptr);
  // The camera had become a child of the destroyed parent, so it is gone too.
  EXPECT_EQ(world->FindObject("Main Camera"), nullptr);
}

TEST_F(CameraManagerTest, ShakeWithoutMainCameraSaysWhy) {
  // A camera on an inactive object does not count as the main camera.
  cameraObject.SetActive(false);
  engine::LogCapture log;
  cameras.ShakeDefaultCamera(1, 1, false);
  cameras.ShakeParentOfCamera(1, 1, false);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ShakeDefaultCamera: there is no main camera"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ShakeParentOfCamera: there is no main camera"));
  EXPECT_EQ(world->FindObject("Temporary_CameraParent"), nullptr);
}

// ---- Slow motion; frames of 0.05 real seconds

TEST_F(CameraManagerTest, SlowMotionRecoversInRealTimeAndKeepsItsPhysicsStep) {
  engine::Time& time = world->time();
  cameras.DoSlowMotion(2, 0.2f);
  EXPECT_FLOAT_EQ(time.timeScale(), 0.2f);
  // The physics step is the magnitude times 0.2: 0.2 * 0.2 = 0.04.
  EXPECT_FLOAT_EQ(time.fixedDeltaTime(), 0.04f);
  EXPECT_TRUE(cameras.slowMotionActive());

  // Climbs by 1 per 2 real seconds: 0.025 a frame, from 0.2 to 1 in 1.6 s (32 frames).
  for (int frame = 1; frame <= 31; ++frame) {
    world->Frame(0.05f);
    ASSERT_NEAR(time.timeScale(), 0.2f + 0.025f * static_cast<float>(frame), 1e-4f) << frame;
  }
  EXPECT_TRUE(cameras.slowMotionActive());
  // One frame more than the 32 calculated, in case rounding leaves the sum just below 1.
  world.Frames(2, 0.05f);
  EXPECT_EQ(time.timeScale(), 1.0f);
  EXPECT_FALSE(cameras.slowMotionActive());
  world.Frames(5, 0.05f);
  EXPECT_EQ(time.timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(time.fixedDeltaTime(), 0.04f);  // not touched again
}

TEST_F(CameraManagerTest, SecondSlowMotionWhileRecoveringIsIgnored) {
  engine::Time& time = world->time();
  cameras.DoSlowMotion(2, 0.2f);
  world->Frame(0.05f);
  // If accepted, this would set the scale to 0.5 and climb by 0.005 a frame; instead 0.2 goes on
  // to 0.225 and then 0.25.
  cameras.DoSlowMotion(10, 0.5f);
  EXPECT_NEAR(time.timeScale(), 0.225f, 1e-5f);
  EXPECT_FLOAT_EQ(time.fixedDeltaTime(), 0.04f);
  world->Frame(0.05f);
  EXPECT_NEAR(time.timeScale(), 0.25f, 1e-5f);  // still the first one's rate
}

TEST_F(CameraManagerTest, SlowMotionRefusesDurationsAndMagnitudesThatAreNotAboveZero) {
  // NaN compares false with everything, so a plain "not above zero" check written as <= 0 would
  // let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const struct {
    float duration;
    float magnitude;
  } cases[] = {{0, 0.2f}, {-1, 0.2f}, {2, 0}, {2, -0.5f}, {nan, 0.2f}, {2, nan}, {infinity, 0.2f}, {2, infinity}};
  engine::Time& time = world->time();
  const float step = time.fixedDeltaTime();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.duration) + " s, " + std::to_string(c.magnitude));
    // A new capture for each case, so an earlier case's message cannot satisfy the checks.
    engine::LogCapture log;
    cameras.DoSlowMotion(c.duration, c.magnitude);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "CameraManager::DoSlowMotion: duration"));
    EXPECT_TRUE(log.Contains("must be finite numbers above 0"));
    EXPECT_FALSE(cameras.slowMotionActive());
    world.Frames(3, 0.05f);
    EXPECT_EQ(time.timeScale(), 1.0f);
    EXPECT_EQ(time.fixedDeltaTime(), step);
  }
  cameras.DoSlowMotion(1, 0.5f);  // good input still works afterwards
  EXPECT_TRUE(cameras.slowMotionActive());
}

TEST_F(CameraManagerTest, SlowMotionAtOrAboveNormalSpeedEndsAtExactlyOne) {
  for (float magnitude : {1.0f, 1.5f, 4.0f}) {
    SCOPED_TRACE(magnitude);
    cameras.DoSlowMotion(1, magnitude);
    // The step grows with the magnitude even above normal speed: 1.5 gives 0.3 and 4 gives 0.8.
    // The scale is then cut to exactly 1 on the next frame, which lets the following pass start a
    // new slow motion.
    EXPECT_FLOAT_EQ(world->time().fixedDeltaTime(), magnitude * 0.2f);
    world->Frame(0.05f);
    EXPECT_EQ(world->time().timeScale(), 1.0f);
    EXPECT_FALSE(cameras.slowMotionActive());
  }
}

}  // namespace
}  // namespace com::bramblewick::utility
