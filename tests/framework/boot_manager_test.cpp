#include "framework/boot_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clients/game_analytics.h"
#include "clients/local_game_analytics.h"
#include "engine/animation/animator.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/preferences.h"
#include "engine/world.h"
#include "framework/mox_tools.h"
#include "spine_test_world.h"

namespace {

using com::bramblewick::utility::MoxTools;
using spine_testing::SpineWorld;

// Each test gets a fresh local analytics client, so the file and the initialisation it sees are
// its own.
class BootManagerTest : public ::testing::Test {
 protected:
  BootManagerTest() : analytics(std::make_shared<clients::LocalGameAnalytics>()) {
    clients::GameAnalytics::SetInstance(analytics);
  }
  ~BootManagerTest() override { clients::GameAnalytics::SetInstance(nullptr); }

  engine::Animator* Fade() {
    return MoxTools::Instance ? MoxTools::Instance->object().GetComponent<engine::Animator>() : nullptr;
  }
  int ToolboxObjects() {
    int count = 0;
    for (const auto& object : world->objects()) count += object->GetComponent<MoxTools>() != nullptr;
    return count;
  }
  std::vector<std::string> AnalyticsLines() {
    std::vector<std::string> lines;
    std::ifstream in(world.dataDir() / clients::LocalGameAnalytics::FILE_NAME);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Steps frames until `done` holds or `limit` seconds of game time have passed; returns the
  // game time at which it held.
  template <class Done>
  std::optional<float> RunUntil(Done done, float limit) {
    while (world->time().time() < limit) {
      world->Frame(0.02f);
      if (done()) return world->time().time();
    }
    return std::nullopt;
  }

  engine::LogCapture log;
  std::shared_ptr<clients::LocalGameAnalytics> analytics;
  // The game's real boot scene and toolbox, with plain level scenes in place of the game's.
  SpineWorld world{spine_testing::FixtureAssets("framework/game_boot")};
};

TEST_F(BootManagerTest, BootingLoadsTheRecordAndTwoAndAHalfSecondsLaterFadesIntoTheStoredLevel) {
  world->preferences().SetInt("currentLevelNumber", 7);
  world->preferences().Save();
  world->Start();

  // Before the first frame: the toolbox, the boot scene and its manager, the analytics client.
  ASSERT_TRUE(MoxTools::Instance);
  MoxTools* toolbox = MoxTools::Instance.get();
  EXPECT_EQ(toolbox->object().name(), "MoxTools");
  EXPECT_EQ(world->activeScene().name, "Boot");
  BootManager* boot = world->FindComponent<BootManager>();
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->MoxTools.get(), toolbox);
  EXPECT_TRUE(analytics->isInitialized());
  EXPECT_EQ(analytics->file(), world.dataDir() / "analytics-events.jsonl");
  ASSERT_EQ(AnalyticsLines().size(), 1u);
  EXPECT_EQ(boot->gameState, GameState::NONE);

  // Frame 1: the data-load step; the state stays there.
  world->Frame(0.02f);
  EXPECT_EQ(boot->gameState, GameState::GAME_DATA_LOADED);
  EXPECT_EQ(boot->gameplayData->currentLevelNumber, 7);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Executing: GAME_DATA_LOADED"));
  const float loadedAt = world->time().time();

  // The boot scene shows uncovered from its first frame; 2.5 s after the load the covering starts.
  engine::Animator* fade = Fade();
  ASSERT_NE(fade, nullptr);
  std::optional<float> coveringAt = RunUntil([&] { return fade->currentStateName() == "Covering"; }, 10.0f);
  ASSERT_TRUE(coveringAt);
  EXPECT_NEAR(*coveringAt - loadedAt, 2.5f, 0.05f);
  EXPECT_EQ(world->activeScene().name, "Boot");

  // When the screen is covered the level of the stored progress loads: 7 wraps to the third.
  std::optional<float> levelAt = RunUntil([&] { return world->activeScene().buildIndex != 0; }, 10.0f);
  ASSERT_TRUE(levelAt);
  EXPECT_NEAR(*levelAt - *coveringAt, 0.5f, 0.05f);
  EXPECT_EQ(world->activeScene().buildIndex, 3);
  EXPECT_EQ(world->activeScene().name, "Level3");
  EXPECT_EQ(world->FindComponent<BootManager>(), nullptr);
  EXPECT_NE(world->FindComponent<MoxManager>(), nullptr);

  // The same toolbox carries on and uncovers the new scene.
  world->Frame(0.02f);
  EXPECT_EQ(MoxTools::Instance.get(), toolbox);
  EXPECT_EQ(ToolboxObjects(), 1);
  std::optional<float> clearAt = RunUntil([&] { return fade->currentStateName() == "Clear"; }, 10.0f);
  EXPECT_TRUE(clearAt);
  // Nothing asked to load anything else.
  RunUntil([] { return false; }, *clearAt + 3.0f);
  EXPECT_EQ(world->activeScene().buildIndex, 3);
}

TEST_F(BootManagerTest, StoredLevelChoosesTheLevelScene) {
  const struct {
    std::optional<int> stored;  // none: a first start
    int buildIndex;
  } cases[] = {{std::nullopt, 1}, {4, 5}, {5, 1}, {7, 3}, {-3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : std::string("first start"));
    world.Reopen(spine_testing::FixtureAssets("framework/game_boot"));
    world->preferences().DeleteAll();
    if (c.stored) world->preferences().SetInt("currentLevelNumber", *c.stored);
    world->Start();
    ASSERT_TRUE(RunUntil([&] { return world->activeScene().buildIndex != 0; }, 5.0f));
    EXPECT_EQ(world->activeScene().buildIndex, c.buildIndex);
  }
}

TEST_F(BootManagerTest, BuildWithoutLevelScenesStaysInTheBootScene) {
  world.Reopen(spine_testing::FixtureAssets("framework/boot_only"));
  world->Start();
  ASSERT_TRUE(MoxTools::Instance);
  ASSERT_NE(world->FindComponent<BootManager>(), nullptr);
  RunUntil([] { return false; }, 4.0f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no level scene after the boot scene"));
  EXPECT_EQ(world->activeScene().buildIndex, 0);
  EXPECT_NE(world->FindComponent<BootManager>(), nullptr);
}

TEST_F(BootManagerTest, AnalyticsIsInitialisedInTheFirstFrameOfTheBootSceneOnly) {
  world->Start();
  EXPECT_TRUE(analytics->isInitialized());
  ASSERT_TRUE(RunUntil([&] { return world->activeScene().buildIndex != 0; }, 5.0f));
  RunUntil([] { return false; }, world->time().time() + 1.0f);
  // One initialisation line, however many scenes followed.
  EXPECT_EQ(AnalyticsLines().size(), 1u);
}

}  // namespace
