#include "engine/render/step_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/node.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr float DISPLAY_FRAME = 1.0f / 60.0f;  // against the default 0.02 s physics step

// Moves its node one unit along +z and turns it 10 degrees about y in every physics step.
struct Stepper : Component {
  void OnPhysicsStep() override {
    node().SetLocalPose(node().localPosition() + Vec3{0, 0, 1}, node().localRotation() * Quat::AngleAxis(10, Vec3::Up()),
                        node().localScale());
  }
};

// Teleports its node in the frame pass, after the steps.
struct FrameMover : Component {
  Vec3 to;
  void OnFrame() override { node().SetPosition(to); }
};

// Makes an object in a physics step and places it at once.
struct Spawner : Component {
  Ref<Object> made;
  void OnPhysicsStep() override {
    if (made) return;
    Object& copy = world().CreateObject("made");
    copy.node().SetPosition({0, 0, 50});
    made = copy.ref();
  }
};

// What a renderer would see of some nodes: their world pose at the moment of the draw.
struct DrawProbe : FrameRenderer {
  std::vector<const Node*> watched;
  std::vector<std::vector<Vec3>> positions;  // per draw, per watched node
  std::vector<Quat> rotations;               // per draw, of the first watched node
  void Render(World&) override {
    if (watched.empty()) return;
    std::vector<Vec3> now;
    for (const Node* node : watched) now.push_back(node->position());
    positions.push_back(now);
    rotations.push_back(watched.front()->rotation());
  }
};

class StepInterpolationTest : public ::testing::Test {
 protected:
  StepInterpolationTest()
      : dataDir_(std::filesystem::temp_directory_path() / ("ember-interp-" + std::to_string(::getpid()))) {
    WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    settings.dataDir = dataDir_;
    world_ = std::make_unique<World>(settings);
    world_->SetRenderer(&probe_);
  }
  ~StepInterpolationTest() override {
    world_.reset();
    std::filesystem::remove_all(dataDir_);
  }
  std::filesystem::path dataDir_;
  std::unique_ptr<World> world_;
  DrawProbe probe_;
};

TEST_F(StepInterpolationTest, EveryDrawnFrameMovesAndLogicSeesOnlyStepPoses) {
  Object& mover = world_->CreateObject("mover");
  mover.AddComponent<Stepper>();
  Object& child = world_->CreateObject("child", &mover.node());
  child.node().SetLocalPosition({0, 1, 0});
  probe_.watched = {&mover.node(), &child.node()};
  world_->Frame(0.02f);  // starts the stepper and steps once: a pose before and after

  int steps = 1;
  for (int frame = 0; frame < 60; ++frame) {
    const std::uint32_t changes = mover.node().worldChangeCount();
    world_->Frame(DISPLAY_FRAME);
    steps = static_cast<int>(mover.node().localPosition().z);
    // The draw shows the pose between the last two steps, where the clock stands.
    const float drawnZ = static_cast<float>(steps - 1) + world_->time().stepFraction();
    EXPECT_NEAR(probe_.positions.back()[0].z, drawnZ, 1e-4f) << "frame " << frame;
    EXPECT_NEAR(probe_.positions.back()[1].z, drawnZ, 1e-4f) << "the child is drawn with its parent";
    const Quat drawn = probe_.rotations.back();
    const Quat turned = Quat::AngleAxis(10.0f * drawnZ, Vec3::Up());
    EXPECT_NEAR(std::fabs(drawn.x * turned.x + drawn.y * turned.y + drawn.z * turned.z + drawn.w * turned.w), 1.0f, 1e-5f)
        << "turned part of the way too";
    // After the draw the step pose is back, and nothing that mirrors poses was told of either.
    EXPECT_EQ(mover.node().position(), (Vec3{0, 0, static_cast<float>(steps)}));
    EXPECT_EQ(child.node().position(), (Vec3{0, 1, static_cast<float>(steps)}));
    EXPECT_LE(mover.node().worldChangeCount() - changes, 1u) << "one announced change per step, none for the draw";
  }
  EXPECT_EQ(steps, 1 + 50);  // 60 frames of a 60 Hz display are 50 steps of 0.02 s
  for (std::size_t i = 1; i < probe_.positions.size(); ++i) {
    EXPECT_GT(probe_.positions[i][0].z, probe_.positions[i - 1][0].z) << "draw " << i << " did not move";
  }
}

TEST_F(StepInterpolationTest, WhatTheFramePassOrTheStepItselfPlacedIsDrawnWhereItIs) {
  Object& teleported = world_->CreateObject("teleported");
  teleported.AddComponent<Stepper>();
  teleported.AddComponent<FrameMover>().to = {5, 0, 0};
  Spawner& spawner = world_->CreateObject("spawner").AddComponent<Spawner>();
  world_->Frame(0.02f);
  probe_.watched = {&teleported.node(), &spawner.made->node()};
  world_->Frame(DISPLAY_FRAME * 0.5f);  // half way to the next step
  EXPECT_EQ(probe_.positions.back()[0], (Vec3{5, 0, 0})) << "moved after the step: no glide from the step pose";
  EXPECT_EQ(probe_.positions.back()[1], (Vec3{0, 0, 50})) << "made in the step: no glide from the origin";
}

TEST_F(StepInterpolationTest, ADestroyedNodeIsFollowedNoLonger) {
  Object& a = world_->CreateObject("a");
  a.AddComponent<Stepper>();
  Object& b = world_->CreateObject("b");
  b.AddComponent<Stepper>();
  world_->Frame(0.02f);
  EXPECT_EQ(world_->stepInterpolation().followedCount(), 2u);
  a.Destroy();
  world_->Frame(0.02f);
  EXPECT_EQ(world_->stepInterpolation().followedCount(), 1u);
  probe_.watched = {&b.node()};
  world_->Frame(DISPLAY_FRAME);
  EXPECT_GT(probe_.positions.back()[0].z, 1.0f);
}

}  // namespace
}  // namespace engine
