/*
 * Checks how a camera maps screen pixels to world points and back, how its rays and matrices agree
 * with that mapping, and which camera a world reports as its main one. The geometric tests take
 * poses, screen points and depths from the tables below, and the fixture turns each pose into an
 * object with a camera in one shared world. Pixel numbers assume a screen of 1080 by 1920, which
 * the world has until a test sets another size.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/world.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct Pose {
  const char* name;
  bool orthographic;
  Vec3 position;
  Vec3 eulerDegrees;
};

// Some tests pick entries by index: 0 and 3 are unrotated cameras at the origin, so their expected
// numbers can be worked out by hand. Add new poses at the end, or those tests change meaning.
const Pose POSES[] = {
    {"perspective at the origin", false, {0, 0, 0}, {0, 0, 0}},
    {"perspective above the track, tilted and turned", false, {2, 10, -6}, {35, -20, 0}},
    {"perspective rolled", false, {-3, 1, 4}, {10, 120, 15}},
    {"orthographic at the origin", true, {0, 0, 0}, {0, 0, 0}},
    {"orthographic tilted and turned", true, {3, 4, 5}, {45, 30, 0}},
};

// Two opposite corners, the centre and two uneven points, so a swapped or flipped axis cannot go
// unnoticed.
const Vec2 SCREEN_POINTS[] = {{0, 0}, {540, 960}, {1080, 1920}, {100, 1500}, {1000, 20}};
// The smallest depth equals the default near distance, so the mapping is also tried on the near
// plane itself.
const float DEPTHS[] = {0.3f, 5.0f, 42.0f};

// The tolerance is absolute and applies to each component, so callers scale it themselves where
// the error grows with distance.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class CameraTest : public ::testing::Test {
 protected:
  // dataDir_ is declared before world_ and so is initialised first, which matters because
  // Settings() reads it while world_ is being built. The process id keeps test processes running
  // at the same time out of each other's folder.
  CameraTest() : dataDir_(fs::temp_directory_path() / ("ember-camera-" + std::to_string(::getpid()))), world_(Settings()) {}
  ~CameraTest() override { fs::remove_all(dataDir_); }

  WorldSettings Settings() {
    WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    settings.dataDir = dataDir_;
    return settings;
  }

  // Each call adds one more object to the same world, so cameras pile up within a looping test.
  // The default tag keeps them from becoming the main camera.
  Camera& MakeCamera(const Pose& pose, const char* tag = "Untagged") {
    Object& object = world_.CreateObject(pose.name);
    object.SetTag(tag);
    object.node().SetPosition(pose.position);
    object.node().SetRotation(Quat::Euler(pose.eulerDegrees));
    Camera& camera = object.AddComponent<Camera>();
    camera.orthographic = pose.orthographic;
    return camera;
  }

  fs::path dataDir_;
  World world_;
};

TEST_F(CameraTest, ScreenToWorldAndBackReturnsTheSamePoint) {
  for (const Pose& pose : POSES) {
    SCOPED_TRACE(pose.name);
    Camera& camera = MakeCamera(pose);
    for (Vec2 screen : SCREEN_POINTS) {
      for (float depth : DEPTHS) {
        const Vec3 world = camera.ScreenToWorldPoint({screen.x, screen.y, depth});
        // Depth is measured along the camera's forward axis, not as the distance from the eye,
        // which is longer for a point away from the centre.
        EXPECT_NEAR(Dot(world - camera.node().position(), camera.node().forward()), depth, 1e-3f * depth);
        ExpectNear(camera.WorldToScreenPoint(world), {screen.x, screen.y, depth}, 0.02f);
      }
    }
  }
}

TEST_F(CameraTest, WorldToScreenAndBackReturnsTheSamePoint) {
  // Offsets are in the camera's own space; z is positive throughout, so every point lies in front
  // of it.
  const Vec3 offsets[] = {{0, 0, 3}, {1.5f, -2, 10}, {-4, 3, 25}, {0.1f, 0.2f, 0.5f}};
  for (const Pose& pose : POSES) {
    SCOPED_TRACE(pose.name);
    Camera& camera = MakeCamera(pose);
    for (Vec3 offset : offsets) {
      const Vec3 world = camera.node().TransformPoint(offset);
      // The tolerance grows with the distance: {-4, 3, 25} is about 25.5 long, which allows about
      // 0.025.
      ExpectNear(camera.ScreenToWorldPoint(camera.WorldToScreenPoint(world)), world, 1e-3f * offset.Length());
    }
  }
}

TEST_F(CameraTest, ScreenOriginIsBottomLeftAndEdgesMeetTheViewVolume) {
  Camera& perspective = MakeCamera(POSES[0]);
  const float aspect = 1080.0f / 1920.0f;
  // The field of view is vertical and 60 degrees by default, so half of it is 30. At depth 10 the
  // half height is about 5.77, and the half width is that times 0.5625, about 3.25.
  const float halfHeight = 10.0f * std::tan(30.0f * DEG_TO_RAD);
  ExpectNear(perspective.WorldToScreenPoint({0, 0, 10}), {540, 960, 10}, 1e-3f);
  ExpectNear(perspective.WorldToScreenPoint({-halfHeight * aspect, -halfHeight, 10}), {0, 0, 10}, 0.05f);
  ExpectNear(perspective.WorldToScreenPoint({halfHeight * aspect, halfHeight, 10}), {1080, 1920, 10}, 0.05f);

  Camera& orthographic = MakeCamera(POSES[3]);
  // The orthographic size is half the view's height, so the top edge is at y = 5 and the right
  // edge at x = 2.8125. Depths 7 and 70 show that distance does not change the scale.
  ExpectNear(orthographic.WorldToScreenPoint({5 * aspect, 5, 7}), {1080, 1920, 7}, 0.05f);
  ExpectNear(orthographic.WorldToScreenPoint({-5 * aspect, -5, 70}), {0, 0, 70}, 0.05f);
}

TEST_F(CameraTest, ScreenSizeComesFromTheWorld) {
  Camera& camera = MakeCamera(POSES[3]);
  // The size changes after the camera was made, so this passes only if the camera follows the
  // world's current size. The right edge moves to x = 5 * 800 / 600, about 6.67.
  world_.SetScreenSize({800, 600});
  EXPECT_FLOAT_EQ(camera.aspect(), 800.0f / 600.0f);
  ExpectNear(camera.WorldToScreenPoint({5 * 800.0f / 600.0f, 5, 1}), {800, 600, 1}, 0.05f);
  world_.SetScreenSize({0, 0});
  EXPECT_TRUE(std::isfinite(camera.WorldToScreenPoint({1, 1, 1}).x)) << "a zero-size screen is not a division by zero";
}

TEST_F(CameraTest, RayThroughTheCentreIsForward) {
  for (const Pose& pose : POSES) {
    SCOPED_TRACE(pose.name);
    Camera& camera = MakeCamera(pose);
    const Ray ray = camera.ScreenPointToRay({540, 960});
    ExpectNear(ray.direction, camera.node().forward(), 1e-5f);
    ExpectNear(ray.origin, camera.node().position() + camera.node().forward() * camera.nearClip, 1e-4f);
  }
}

TEST_F(CameraTest, RaysStartOnTheNearPlaneAndPassThroughTheScreenPoint) {
  for (const Pose& pose : POSES) {
    SCOPED_TRACE(pose.name);
    Camera& camera = MakeCamera(pose);
    const Vec3 eye = camera.node().position();
    const Vec3 forward = camera.node().forward();
    for (Vec2 screen : SCREEN_POINTS) {
      const Ray ray = camera.ScreenPointToRay(screen);
      EXPECT_NEAR(ray.direction.Length(), 1.0f, 1e-5f);
      // Away from the centre the origin also lies to the side of the eye, so only its distance
      // along forward equals the near distance.
      EXPECT_NEAR(Dot(ray.origin - eye, forward), camera.nearClip, 1e-4f);
      // Orthographic rays are all parallel, while perspective rays spread out from the eye.
      if (pose.orthographic) ExpectNear(ray.direction, forward, 1e-5f);
      // The ray goes through the screen point at every depth: far along, it meets the point at 40.
      const Vec3 far = camera.ScreenToWorldPoint({screen.x, screen.y, 40});
      // With a direction of length 1, this dot product is the distance along the ray to the place
      // nearest the point. Had the ray missed the point, the next check would show the gap.
      const float along = Dot(far - ray.origin, ray.direction);
      ExpectNear(ray.GetPoint(along), far, 2e-3f);
      // 7 is a distance along the ray, not a depth, so only x and y are compared.
      const Vec3 alongTheRay = camera.WorldToScreenPoint(ray.GetPoint(7));
      EXPECT_NEAR(alongTheRay.x, screen.x, 0.02f);
      EXPECT_NEAR(alongTheRay.y, screen.y, 0.02f);
    }
  }
}

TEST_F(CameraTest, MatricesAgreeWithTheScreenMapping) {
  const Vec3 offsets[] = {{0, 0, 3}, {1.5f, -2, 10}, {-4, 3, 25}};
  for (const Pose& pose : POSES) {
    SCOPED_TRACE(pose.name);
    Camera& camera = MakeCamera(pose);
    // The view matrix applies first, taking world space to camera space, and the projection
    // second; the order of the product matters.
    const Mat4 viewProjection = camera.projectionMatrix() * camera.viewMatrix();
    for (Vec3 offset : offsets) {
      const Vec3 world = camera.node().TransformPoint(offset);
      const Vec3 ndc = viewProjection.TransformProjected(world);
      const Vec3 screen = camera.WorldToScreenPoint(world);
      // Normalised coordinates run from -1 to 1 across the screen: 0 becomes pixel 540 and 1
      // becomes pixel 1080.
      EXPECT_NEAR((ndc.x + 1) * 0.5f * 1080, screen.x, 0.05f);
      EXPECT_NEAR((ndc.y + 1) * 0.5f * 1920, screen.y, 0.05f);
      EXPECT_GT(ndc.z, -1.0f);
      EXPECT_LT(ndc.z, 1.0f);
    }
    // The clip planes map to the ends of the depth range.
    const Vec3 eye = camera.node().position();
    EXPECT_NEAR(viewProjection.TransformProjected(eye + camera.node().forward() * camera.nearClip).z, -1.0f, 1e-3f);
    EXPECT_NEAR(viewProjection.TransformProjected(eye + camera.node().forward() * camera.farClip).z, 1.0f, 1e-3f);
  }
}

TEST_F(CameraTest, MainCameraIsTheEnabledOneOnTheFirstActiveObjectTaggedMainCamera) {
  EXPECT_EQ(Camera::main(world_), nullptr);
  MakeCamera(POSES[1]);  // untagged
  EXPECT_EQ(Camera::main(world_), nullptr);

  Camera& first = MakeCamera(POSES[0], "MainCamera");
  Camera& second = MakeCamera(POSES[2], "MainCamera");
  EXPECT_EQ(Camera::main(world_), &first);

  first.SetEnabled(false);
  EXPECT_EQ(Camera::main(world_), &second);
  first.SetEnabled(true);
  EXPECT_EQ(Camera::main(world_), &first) << "object order decides, not the order cameras were enabled in";

  // The camera itself stays enabled here; its inactive object alone takes it out of the choice.
  first.object().SetActive(false);
  EXPECT_EQ(Camera::main(world_), &second);
  second.object().Destroy();
  // A destroyed object stops counting at once, before the frame that removes it has run.
  EXPECT_EQ(Camera::main(world_), nullptr);
  world_.Frame(0.02f);
  EXPECT_EQ(Camera::main(world_), nullptr);
}

TEST_F(CameraTest, MainCameraBelongsToItsOwnWorld) {
  Camera& mine = MakeCamera(POSES[0], "MainCamera");
  World other(Settings());
  EXPECT_EQ(Camera::main(other), nullptr);
  EXPECT_EQ(Camera::main(world_), &mine);
}

TEST_F(CameraTest, TwoWorldsEachHaveTheirOwnMainCamera) {
  World other(Settings());
  Object& theirs = other.CreateObject("camera");
  theirs.SetTag("MainCamera");
  Camera& otherCamera = theirs.AddComponent<Camera>();
  Camera& mine = MakeCamera(POSES[0], "MainCamera");
  EXPECT_EQ(Camera::main(world_), &mine);
  EXPECT_EQ(Camera::main(other), &otherCamera);
  EXPECT_EQ(world_.enabledCameras().size(), 1u);
  EXPECT_EQ(other.enabledCameras().size(), 1u);
  // Switching one off leaves the other world's alone.
  mine.SetEnabled(false);
  EXPECT_EQ(Camera::main(world_), nullptr);
  EXPECT_EQ(Camera::main(other), &otherCamera);
}

TEST_F(CameraTest, DefaultsAreTheUsualOnes) {
  Camera& camera = MakeCamera(POSES[0]);
  EXPECT_FALSE(camera.orthographic);
  EXPECT_FLOAT_EQ(camera.fieldOfView, 60.0f);
  EXPECT_FLOAT_EQ(camera.orthographicSize, 5.0f);
  EXPECT_FLOAT_EQ(camera.nearClip, 0.3f);
  EXPECT_FLOAT_EQ(camera.farClip, 1000.0f);
  // An assertion, because the loop below would otherwise go through a null type.
  ASSERT_NE(camera.type(), nullptr);
  for (const char* field : {"orthographic", "fieldOfView", "orthographicSize", "nearClip", "farClip", "backgroundColor"}) {
    EXPECT_NE(camera.type()->FindField(field), nullptr) << field;
  }
}

}  // namespace
}  // namespace engine
