#include "utility/input_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/log.h"
#include "framework/mox_manager.h"
#include "framework/mox_tools.h"
#include "framework/spine_test_world.h"
#include "headless_world.h"

namespace com::bramblewick::utility {
namespace {

using engine::Vec2;
using engine::Vec3;

// Frame length that adds up exactly in 32-bit floats: the hold threshold of 0.1 s is crossed
// between the first frame after the press (0.0625 s) and the second (0.125 s).
constexpr float DT = 0.0625f;

std::string Name(TappingType t) {
  switch (t) {
    case TappingType::NONE: return "NONE";
    case TappingType::TAP_START: return "TAP_START";
    case TappingType::TAP_END: return "TAP_END";
    case TappingType::TAP_N_HOLD: return "TAP_N_HOLD";
  }
  return "?";
}

std::string Name(SwippingType s) {
  switch (s) {
    case SwippingType::SWIP_UP: return "SWIP_UP";
    case SwippingType::SWIP_DOWN: return "SWIP_DOWN";
    case SwippingType::SWIP_LEFT: return "SWIP_LEFT";
    case SwippingType::SWIP_RIGHT: return "SWIP_RIGHT";
  }
  return "?";
}

// A manager that writes down what the detector reports, then relays it like any manager.
class RecordingManager : public MoxManager {
 public:
  std::vector<std::string> reports;
  std::vector<Vec3> tapPoints;
  std::vector<Vec3> drags;

  void ProcessTapping(TappingType tappingType, Vec3 tapOnWorldSpace) override {
    reports.push_back(Name(tappingType));
    tapPoints.push_back(tapOnWorldSpace);
    MoxManager::ProcessTapping(tappingType, tapOnWorldSpace);
  }
  void ProcessDragging(Vec3 dragAmount) override {
    reports.push_back("DRAG");
    drags.push_back(dragAmount);
    MoxManager::ProcessDragging(dragAmount);
  }
  void ProcessSwipping(SwippingType swippingType) override {
    reports.push_back(Name(swippingType));
    MoxManager::ProcessSwipping(swippingType);
  }
};

class InputManagerTest : public ::testing::Test {
 protected:
  InputManagerTest() {
    // The hub and the toolbox are class-wide: whatever an earlier test left behind goes.
    spine_testing::ResetClassWideState();
    input = &world->CreateObject("MoxTools").AddComponent<InputManager>();
    engine::Object& cameraObject = world->CreateObject("Main Camera");
    cameraObject.SetTag(engine::Camera::MAIN_CAMERA_TAG);
    camera = &cameraObject.AddComponent<engine::Camera>();
    cameraObject.node().SetPosition({0, 10, -10});
    manager = &world->CreateObject("Manager").AddComponent<RecordingManager>();
    manager->DistributeMoxManager();
    world->Frame(DT);
  }

  // Runs one frame and returns what the detector reported in it.
  std::vector<std::string> Frame(float dt = DT) {
    manager->reports.clear();
    world->Frame(dt);
    return manager->reports;
  }

  using Reports = std::vector<std::string>;
  engine::Input& pointer() { return world->input(); }

  utility_testing::HeadlessWorld world;
  InputManager* input = nullptr;
  engine::Camera* camera = nullptr;
  RecordingManager* manager = nullptr;
};

TEST_F(InputManagerTest, RegistersForInputBeforeItIsFirstEnabled) {
  EXPECT_TRUE(input->isRegisteredForInput());
  EXPECT_EQ(input->lastTappingType(), TappingType::NONE);
  EXPECT_EQ(input->gameManager.get(), manager);
}

TEST_F(InputManagerTest, QuickStillTapReportsStartAndEndOnly) {
  pointer().ReportPress({500, 800});
  EXPECT_EQ(Frame(), (Reports{"TAP_START"}));
  EXPECT_EQ(input->lastTappingType(), TappingType::TAP_START);
  EXPECT_EQ(Frame(), Reports{});  // 0.0625 s held: not yet a hold
  pointer().ReportRelease({500, 800});
  EXPECT_EQ(Frame(), (Reports{"TAP_END"}));
  EXPECT_EQ(input->lastTappingType(), TappingType::TAP_END);
  EXPECT_EQ(Frame(), Reports{});
}

TEST_F(InputManagerTest, HeldStillReportsAHoldEveryFrameFromTheThreshold) {
  pointer().ReportPress({500, 800});
  const std::vector<Reports> expected = {
      {"TAP_START"},   // the press frame never holds
      {},              // 0.0625 s
      {"TAP_N_HOLD"},  // 0.125 s
      {"TAP_N_HOLD"},
      {"TAP_N_HOLD"},
  };
  for (std::size_t frame = 0; frame < expected.size(); ++frame) {
    EXPECT_EQ(Frame(), expected[frame]) << "frame " << frame;
  }
  EXPECT_EQ(input->lastTappingType(), TappingType::TAP_N_HOLD);
  pointer().ReportRelease({500, 800});
  EXPECT_EQ(Frame(), (Reports{"TAP_END"}));
}

TEST_F(InputManagerTest, HoldIsTimedInGameTime) {
  world->time().SetTimeScale(0);
  pointer().ReportPress({500, 800});
  EXPECT_EQ(Frame(), (Reports{"TAP_START"}));
  for (int frame = 0; frame < 20; ++frame) ASSERT_EQ(Frame(), Reports{}) << frame;

  world->time().SetTimeScale(0.5f);  // 0.03125 s a frame: the fourth frame reaches 0.125 s
  EXPECT_EQ(Frame(), Reports{});
  EXPECT_EQ(Frame(), Reports{});
  EXPECT_EQ(Frame(), Reports{});
  EXPECT_EQ(Frame(), (Reports{"TAP_N_HOLD"}));
}

TEST_F(InputManagerTest, DragStepsAboveTheThresholdOnlyAndNotCarriedOver) {
  pointer().ReportPress({0, 0});
  EXPECT_EQ(Frame(), (Reports{"TAP_START"}));
  const struct {
    Vec2 to;
    std::optional<Vec3> drag;
  } moves[] = {
      {{0.1f, 0}, std::nullopt},                // exactly the threshold: no drag
      {{0.15f, 0}, std::nullopt},               // 0.05 more, measured from the last frame
      {{0.4f, 0}, Vec3{0.4f - 0.15f, 0, 0}},    // 0.25 from the previous frame
      {{0.4f, 30}, Vec3{0, 30, 0}},
      {{-10, 30}, Vec3{-10.4f, 0, 0}},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.to.x);
    manager->drags.clear();
    pointer().ReportMove(move.to);
    Reports reports = Frame();
    // The hold follows the drag in the same frame once the threshold time has passed.
    std::erase(reports, "TAP_N_HOLD");
    if (move.drag) {
      ASSERT_EQ(reports, (Reports{"DRAG"}));
      EXPECT_EQ(manager->drags.front(), *move.drag);
    } else {
      EXPECT_EQ(reports, Reports{});
    }
  }
}

TEST_F(InputManagerTest, DragComesBeforeTheHoldOfTheSameFrame) {
  pointer().ReportPress({0, 0});
  Frame();
  Frame();
  pointer().ReportMove({50, 0});
  EXPECT_EQ(Frame(), (Reports{"DRAG", "TAP_N_HOLD"}));
}

TEST_F(InputManagerTest, SwipeFollowsTheEndAndGoesByTheLongerAxis) {
  const struct {
    const char* name;
    Vec2 offset;
    Reports expected;
  } cases[] = {
      {"no travel", {0, 0}, {"TAP_END"}},
      {"below threshold", {0.4f, 0}, {"TAP_END"}},
      {"at threshold", {0.5f, 0}, {"TAP_END", "SWIP_RIGHT"}},
      {"diagonal tie goes vertical", {30, -30}, {"TAP_END", "SWIP_DOWN"}},
      {"slightly more horizontal", {31, -30}, {"TAP_END", "SWIP_RIGHT"}},
      {"up", {3, 40}, {"TAP_END", "SWIP_UP"}},
      {"left", {-20, 5}, {"TAP_END", "SWIP_LEFT"}},
      {"tie going up", {-7, 7}, {"TAP_END", "SWIP_UP"}},
  };
  const Vec2 press{0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pointer().ReportPress(press);
    ASSERT_EQ(Frame(), (Reports{"TAP_START"}));
    pointer().ReportRelease(press + c.offset);  // the release frame is not held: no drag
    EXPECT_EQ(Frame(), c.expected);
  }
}

TEST_F(InputManagerTest, SwipeIsMeasuredFromThePressWhateverTheTimeInBetween) {
  pointer().ReportPress({100, 100});
  Frame();
  for (int frame = 0; frame < 40; ++frame) Frame();  // 2.5 s of holding
  pointer().ReportMove({100, 160});
  Frame();
  pointer().ReportRelease({100, 160});
  EXPECT_EQ(Frame(), (Reports{"TAP_END", "SWIP_UP"}));
}

TEST_F(InputManagerTest, PressAndReleaseBetweenTwoFramesSpanTwoFrames) {
  // The engine takes one button change a frame, so a tap shorter than a frame is not lost.
  pointer().ReportPress({10, 10});
  pointer().ReportRelease({10, 10});
  EXPECT_EQ(Frame(), (Reports{"TAP_START"}));
  EXPECT_EQ(Frame(), (Reports{"TAP_END"}));
}

TEST_F(InputManagerTest, TapPointIsThePointerOnTheCameraPlane) {
  pointer().ReportPress({200, 300});
  Frame();
  ASSERT_EQ(manager->tapPoints.size(), 1u);
  // A perspective camera maps every pointer position at depth 0 onto its own position.
  Vec3 expected = camera->ScreenToWorldPoint({200, 300, 0});
  EXPECT_NEAR(manager->tapPoints[0].x, expected.x, 1e-4f);
  EXPECT_NEAR(manager->tapPoints[0].y, expected.y, 1e-4f);
  EXPECT_NEAR(manager->tapPoints[0].z, expected.z, 1e-4f);
  EXPECT_NEAR((manager->tapPoints[0] - Vec3{0, 10, -10}).Length(), 0, 1e-3f);

  camera->orthographic = true;
  pointer().ReportRelease({900, 1700});
  Frame();
  ASSERT_EQ(manager->tapPoints.size(), 2u);
  Vec3 orthoExpected = camera->ScreenToWorldPoint({900, 1700, 0});
  EXPECT_NEAR((manager->tapPoints[1] - orthoExpected).Length(), 0, 1e-4f);
  EXPECT_GT((manager->tapPoints[1] - Vec3{0, 10, -10}).Length(), 1.0f);
}

TEST_F(InputManagerTest, WithoutManagerNothingIsReportedButThePointerIsTracked) {
  manager->object().Destroy();
  world->Frame(DT);
  EXPECT_EQ(input->gameManager.get(), nullptr);  // gone with its object

  pointer().ReportPress({0, 0});
  world->Frame(DT);
  pointer().ReportMove({50, 0});
  world->Frame(DT);
  pointer().ReportRelease({50, 0});
  world->Frame(DT);
  EXPECT_EQ(input->lastTappingType(), TappingType::NONE);

  // A new manager hands itself out while the pointer is held: the first drag is measured from
  // where the pointer was at the end of the last frame, not from the press.
  pointer().ReportPress({50, 0});
  world->Frame(DT);
  manager = &world->CreateObject("Next Manager").AddComponent<RecordingManager>();
  manager->DistributeMoxManager();
  ASSERT_EQ(input->gameManager.get(), manager);
  pointer().ReportMove({60, 0});
  manager->drags.clear();
  Reports reports = Frame();
  ASSERT_EQ(reports.front(), "DRAG");
  EXPECT_EQ(manager->drags.front(), (Vec3{10, 0, 0}));
}

TEST_F(InputManagerTest, TestingModeLogsEachGestureItReceivesBack) {
  const struct {
    bool testingMode;
    std::vector<std::string> lines;
  } cases[] = {
      {true, {"TAP START", "Dragging", "TAP N Hold", "TAP END", "Swip Up"}},
      {false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.testingMode);
    input->inputTestingModeOn = c.testingMode;
    engine::LogCapture log;
    pointer().ReportPress({500, 500});
    Frame();
    Frame();
    pointer().ReportMove({500, 700});  // a quick flick upward
    Frame();
    pointer().ReportRelease({500, 900});
    Frame();
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(InputManagerTest, EachSwipeDirectionHasItsLogLine) {
  input->inputTestingModeOn = true;
  const struct {
    Vec2 offset;
    const char* line;
  } cases[] = {{{0, 10}, "Swip Up"}, {{0, -10}, "Swip Down"}, {{-10, 0}, "Swip Left"}, {{10, 0}, "Swip Right"}};
  for (const auto& c : cases) {
    engine::LogCapture log;
    pointer().ReportPress({300, 300});
    Frame();
    pointer().ReportRelease(Vec2{300, 300} + c.offset);
    Frame();
    EXPECT_EQ(log.Count(c.line), 1) << c.line;
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const engine::LogLine& l) { return l.text.starts_with("Swip"); }),
              1)
        << c.line;
  }
}

}  // namespace
}  // namespace com::bramblewick::utility
