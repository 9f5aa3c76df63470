/*
 * Checks the frame-rate display in two ways. The static colour and text functions are tested on
 * tables of values, without a world. The component itself then runs on a label in a headless world
 * with frames of fixed length, to show how often it refreshes, how its average settles, and what
 * it does without a label or outside debug mode.
 */
#include "gameplay/fps_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "framework/mox_manager.h"
#include "framework/spine_test_world.h"
#include "registered_fields.h"

namespace {

using engine::Color;

constexpr Color RED{1, 0, 0, 1};
// Compared with ==, so the channels are written as divisions by 255 and not as rounded decimals.
constexpr Color YELLOW{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
constexpr Color WHITE{1, 1, 1, 1};

TEST(FPSDisplay, PublishesItsSceneDataFields) {
  EXPECT_EQ(gameplay_testing::RegisteredFields("FPSDisplay"), (std::vector<std::string>{"updateInterval"}));
}

// Each threshold belongs to the band above it: 20 is already yellow and 35 already white.
TEST(FPSDisplay, RateColourThresholds) {
  const struct {
    float rate;
    Color color;
  } cases[] = {{0, RED}, {19.99f, RED}, {20, YELLOW}, {34.99f, YELLOW}, {35, WHITE}, {240, WHITE}};
  for (const auto& c : cases) EXPECT_EQ(FPSDisplay::RateColor(c.rate), c.color) << c.rate;
}

// The two numbers are treated differently: the rate is rounded to two decimals, while the
// milliseconds are cut off, so 0.13399 s reads 133 and 0.0166667 s reads 16.
TEST(FPSDisplay, TextShowsTwoDecimalsAndWholeMilliseconds) {
  const struct {
    float rate;
    float frameSeconds;
    const char* text;
  } cases[] = {
      {59.94f, 0.0169f, "59.94 FPS (16 ms)"},
      {60.0f, 0.0166667f, "60.00 FPS (16 ms)"},
      {7.5f, 0.13399f, "7.50 FPS (133 ms)"},
      {144.126f, 0.00694f, "144.13 FPS (6 ms)"},
      // Exact halves round away from zero.
      {60.125f, 0.0166667f, "60.13 FPS (16 ms)"},
      {0.125f, 8.0f, "0.13 FPS (8000 ms)"},
      {0, 0, "0.00 FPS (0 ms)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FPSDisplay::DisplayText(c.rate, c.frameSeconds), c.text);
}

class FPSDisplayTest : public ::testing::Test {
 protected:
  FPSDisplay& AddDisplay() {
    engine::Object& object = world->CreateObject("FPS");
    label = &object.AddComponent<engine::UiLabel>();
    // A known text set before the display exists lets tests tell a label that was never refreshed
    // from one that was.
    label->SetText("scene text");
    return object.AddComponent<FPSDisplay>();
  }

  spine_testing::SpineWorld world;
  engine::UiLabel* label = nullptr;
};

struct SteadyCase {
  const char* name;
  float timeScale;
  int framesPerRefresh;
};

class FPSDisplaySteadyTest : public FPSDisplayTest, public ::testing::WithParamInterface<SteadyCase> {};

// The refresh interval runs on scaled time and the rate on real time. Half a second takes 30
// frames of 1/60 s at normal speed and 60 at half speed, yet both read 60 FPS.
TEST_P(FPSDisplaySteadyTest, SixtyRealFramesPerSecondReadSixtyEvenInSlowMotion) {
  const SteadyCase& c = GetParam();
  world->time().SetTimeScale(c.timeScale);
  AddDisplay();
  // Marks the label after each frame, so a refresh shows as a changed text.
  const std::string MARK = "seen";
  std::vector<int> refreshes;
  std::string last;
  for (int frame = 1; frame <= 10 * c.framesPerRefresh; ++frame) {
    world->Frame(1.0f / 60.0f);
    if (label->text() != MARK && label->text() != "scene text") {
      refreshes.push_back(frame);
      last = label->text();
      label->SetText(MARK);
    }
  }
  ASSERT_GE(refreshes.size(), 8u);
  for (std::size_t i = 1; i < refreshes.size(); ++i) {
    int gap = refreshes[i] - refreshes[i - 1];
    // One extra frame is allowed because the summed float frame times can fall just short of the
    // interval.
    EXPECT_TRUE(gap == c.framesPerRefresh || gap == c.framesPerRefresh + 1) << "gap " << gap;
  }
  EXPECT_EQ(last, "60.00 FPS (16 ms)") << "the average has settled";
  EXPECT_EQ(label->color(), WHITE);
}

INSTANTIATE_TEST_SUITE_P(Cases, FPSDisplaySteadyTest,
                         ::testing::Values(SteadyCase{"NormalTime", 1.0f, 30}, SteadyCase{"HalfSpeed", 0.5f, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FPSDisplayTest, FirstRefreshShowsTheAverageStillRisingFromZero) {
  AddDisplay();
  for (int i = 0; i < 31 && label->text() == "scene text"; ++i) world->Frame(1.0f / 60.0f);
  // 1 - 0.9^30 of 16.7 ms is about 16 ms at most; the very first refresh reads less.
  EXPECT_EQ(label->text().rfind("60.00 FPS (", 0), 0u) << label->text();
  // After 30 averaged frames the value is 16.67 * (1 - 0.9^30), about 15.96 ms, which is cut to
  // 15.
  EXPECT_NE(label->text(), "60.00 FPS (16 ms)");
}

TEST_F(FPSDisplayTest, WithoutALabelItSaysSoAndSwitchesOff) {
  engine::LogCapture log;
  FPSDisplay& display = world->CreateObject("FPS").AddComponent<FPSDisplay>();
  world->Frame(0.02f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "UtilityFramesPerSecond needs a Scrivlet component!"));
  EXPECT_FALSE(display.enabled());
}

TEST_F(FPSDisplayTest, ShownFromTheInitializedStepOnlyInDebugMode) {
  for (bool debugModeOn : {false, true}) {
    MoxManager& manager = world->CreateObject("Manager").AddComponent<MoxManager>();
    manager.debugModeOn = debugModeOn;
    FPSDisplay& display = AddDisplay();
    // The display has to find its manager while being added, so the manager is created first.
    ASSERT_EQ(display.gameManager.get(), &manager);
    manager.ChangeGameState(GameState::GAME_INITIALIZED);
    world->Frame(0.02f);
    world->Frame(0.02f);
    EXPECT_EQ(display.object().activeSelf(), debugModeOn) << debugModeOn;
    manager.object().Destroy();
    display.object().Destroy();
    // Lets both destroyed objects go before the next round, whose display must bind to the new
    // manager.
    world->Frame(0.02f);
  }
}

}  // namespace
