#include "framework/boot_splash.h"

#include <gtest/gtest.h>

#include <memory>

#include "clients/game_analytics.h"
#include "clients/local_game_analytics.h"
#include "engine/animation/animator.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui/ui_image.h"
#include "engine/world.h"
#include "framework/mox_tools.h"
#include "spine_test_world.h"

namespace {

using com::bramblewick::utility::MoxTools;

// The game's real boot scene, with plain level scenes after it.
class BootSplashTest : public ::testing::Test {
 protected:
  BootSplashTest() { clients::GameAnalytics::SetInstance(std::make_shared<clients::LocalGameAnalytics>()); }
  ~BootSplashTest() override { clients::GameAnalytics::SetInstance(nullptr); }

  engine::LogCapture log;
  spine_testing::SpineWorld world{spine_testing::FixtureAssets("framework/game_boot")};
};

TEST_F(BootSplashTest, TheFirstFrameShowsTheBurningLighterAndTheBarFillsOverTheWait) {
  world->Start();
  world->Frame(1.0f / 60.0f);
  BootSplash* splash = world->FindComponent<BootSplash>();
  ASSERT_NE(splash, nullptr);
  ASSERT_TRUE(splash->progressBar);
  ASSERT_TRUE(splash->flame);
  // Nothing covers the first frame, and the flame is already out of the chimney.
  engine::Animator* fade = MoxTools::Instance->object().GetComponent<engine::Animator>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->currentStateName(), "Clear");
  const engine::Object* fire = splash->flame->object().FindChild("Fire");
  ASSERT_NE(fire, nullptr);
  EXPECT_TRUE(fire->activeInHierarchy());

  const engine::UiImage& bar = *splash->progressBar;
  EXPECT_LT(bar.fillAmount(), 0.02f);
  // Frame 1 schedules the hand-over; from there the bar is the share of the 2.5 s gone by.
  const float scheduledAt = world->time().time();
  struct Mark {
    float seconds;
    float fill;
  } marks[] = {{0.5f, 0.2f}, {1.25f, 0.5f}, {2.0f, 0.8f}, {2.45f, 0.98f}};
  for (const Mark& mark : marks) {
    while (world->time().time() < scheduledAt + mark.seconds - 1e-4f) world->Frame(1.0f / 60.0f);
    EXPECT_NEAR(bar.fillAmount(), mark.fill, 0.02f) << "after " << mark.seconds << " s";
  }
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
}

}  // namespace
