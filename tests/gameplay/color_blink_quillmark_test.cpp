/*
 * Tests a component that makes a label's opacity pulse while its colour stays as set. The tests
 * step the world frame by frame and compare the label's alpha with the same sine of the game
 * clock, then check the speed limit and the case of a missing label.
 */
#include "gameplay/color_blink_quillmark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"
#include "registered_fields.h"

namespace {

using engine::Color;
using engine::UiLabel;

class ColorBlinkQuillmarkTest : public ::testing::Test {
 protected:
  // A label coloured (0.2, 0.4, 0.6) and a blinker with the given fields, set before creation.
  ColorBlinkQuillmark& AddBlinker(float minimumOpacity, float speed) {
    engine::Object& object = world->CreateObject("Tap to start");
    // Inactive until the fields are set, because creation is when the speed is raised; otherwise
    // the default would be checked instead of the test's value.
    object.SetActive(false);
    label = &object.AddComponent<UiLabel>();
    label->SetColor({0.2f, 0.4f, 0.6f, 1});
    ColorBlinkQuillmark& blinker = object.AddComponent<ColorBlinkQuillmark>();
    blinker.minimumOpacity = minimumOpacity;
    blinker.speed = speed;
    object.SetActive(true);
    return blinker;
  }

  spine_testing::SpineWorld world;
  // Belongs to the latest AddBlinker call; blinkers from earlier cases stay in the world.
  UiLabel* label = nullptr;
};

TEST_F(ColorBlinkQuillmarkTest, PublishesItsSceneDataFields) {
  EXPECT_EQ(gameplay_testing::RegisteredFields("ColorBlinkQuillmark"),
            (std::vector<std::string>{"minimumOpacity", "speed"}));
}

TEST_F(ColorBlinkQuillmarkTest, SpeedBelowOneIsRaisedToOneAtCreation) {
  const struct {
    float given;
    float kept;
  } cases[] = {{0.25f, 1}, {-3, 1}, {1, 1}, {5, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(AddBlinker(0.5f, c.given).speed, c.kept) << c.given;
  }
}

TEST_F(ColorBlinkQuillmarkTest, OpacitySwingsBetweenTheMinimumAndFullKeepingTheColour) {
  const struct {
    float minimumOpacity;
    float speed;
  } cases[] = {{0.5f, 5}, {0.0f, 2}, {1.0f, 5}};
  for (const auto& c : cases) {
    AddBlinker(c.minimumOpacity, c.speed);
    float lowest = 1, highest = 0;
    // 100 frames of 0.02 s make 2 s. At speed 2 the sine's argument moves by 4, more than the
    // period of about 3.14 of its absolute value, so both ends of the swing are reached.
    for (int i = 0; i < 100; ++i) {
      world.Frames(1, 0.02f);
      // Read from the world's clock, which runs on from case to case, so a case need not start at
      // zero swing. With a minimum of 0.5, a swing of 0.5 gives an alpha of 0.75.
      float swing = std::fabs(std::sin(world->time().time() * c.speed));
      Color color = label->color();
      ASSERT_NEAR(color.a, c.minimumOpacity + (1 - c.minimumOpacity) * swing, 1e-5f) << "frame " << i;
      ASSERT_EQ(color.r, 0.2f);
      ASSERT_EQ(color.g, 0.4f);
      ASSERT_EQ(color.b, 0.6f);
      lowest = std::min(lowest, color.a);
      highest = std::max(highest, color.a);
    }
    EXPECT_NEAR(lowest, c.minimumOpacity, 0.05f) << c.minimumOpacity;
    EXPECT_NEAR(highest, 1.0f, 0.01f) << c.minimumOpacity;
  }
}

TEST_F(ColorBlinkQuillmarkTest, WithoutALabelItSaysSoAndDoesNothing) {
  engine::LogCapture log;
  world->CreateObject("Bare").AddComponent<ColorBlinkQuillmark>();
  world.Frames(3, 0.02f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ColorBlinkQuillmark \"Bare\" needs a UiLabel on its own object"));
}

}  // namespace
