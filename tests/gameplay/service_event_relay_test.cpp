/*
 * Plays single level scenes to success or failure and compares the app events and attribution
 * calls that reach two recording clients. PlayLevel drives one scene from its stored level to its
 * end, and AppEvents flattens what was recorded into short strings. The manager instances and the
 * remembered failed level are static and outlive a scene, so the fixture clears them before and
 * after each test.
 */
#include "gameplay/service_event_relay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay_rig.h"
#include "services/adjust_sdk_manager.h"
#include "services/facebook_analytics_manager.h"
#include "support/recording_service_clients.h"

namespace {

using gameplay_testing::AnalyticsRecorder;
using gameplay_testing::GameplayWorld;
using gameplay_testing::LevelRig;
using Calls = std::vector<std::string>;

// A failed level left over from one test would make the next test's start of that level count as a
// restart.
void ResetServiceInstances() {
  AdjustSDKManager::Instance = nullptr;
  FacebookAnalyticsManager::instance = nullptr;
  ServiceEventRelay::ForgetFailedLevel();
}

class ServiceEventRelayTest : public ::testing::Test {
 protected:
  ServiceEventRelayTest() { ResetServiceInstances(); }
  // The body runs before the members are destroyed, so the clients are detached while the
  // recorders and the world still exist.
  ~ServiceEventRelayTest() override {
    ResetServiceInstances();
    clients::AttributionClient::SetInstance(nullptr);
    clients::SocialClient::SetInstance(nullptr);
  }

  // The boot scene's two managers, kept across loads, with a completion event for level 4.
  void AddServiceManagers() {
    world->CreateObject("FacebookAnalytics").AddComponent<FacebookAnalyticsManager>();
    AdjustSDKManager& adjust = world->CreateObject("Adjust").AddComponent<AdjustSDKManager>();
    // The first field is matched against the shown number as text: stored level 3 is shown as 4
    // and picks "level-four". The "Level" row must not be sent by these tests.
    adjust.listOfAdjustEventTracker = {{"4", "level-four", ""}, {"Level", "unused", ""}};
  }
  // A level scene at the stored level `level`, played to its end.
  void PlayLevel(LevelRig& rig, int level, bool success) {
    GameplayData stored;
    stored.currentLevelNumber = level;
    // Saved before the rig runs to the start screen, so that the scene comes up on this level.
    // Stored levels count from 0, while events carry the level plus one.
    rig.savefiles->SaveGameData(stored);
    world->CreateObject("Relay").AddComponent<ServiceEventRelay>();
    rig.RunToStartScreen();
    rig.manager->ChangeGameState(GameState::GAME_PLAY_STARTED);
    world.Frames(1);
    // Set before the state changes, because the end of play reports Level_Complete or Level_Failed
    // from this flag.
    rig.manager->gameplayData->isGameoverSuccess = success;
    rig.manager->ChangeGameState(GameState::GAME_PLAY_ENDED);
    world.Frames(1);
  }
  // Every app event as "Level_Start 4".
  Calls AppEvents() const {
    Calls out;
    // at() throws when an event lacks Level_Info, so such an event fails the test instead of being
    // passed over.
    for (const auto& e : social->appEvents) out.push_back(e.name + " " + e.parameters.at("Level_Info"));
    return out;
  }

  // Declared before the world, so the recorders are in place before any object exists and are
  // destroyed after the world.
  std::shared_ptr<test_support::RecordingSocialClient> social = test_support::RecordingSocialClient::Install();
  std::shared_ptr<test_support::RecordingAttributionClient> attribution =
      test_support::RecordingAttributionClient::Install();
  GameplayWorld world;
  AnalyticsRecorder analytics;
};

TEST_F(ServiceEventRelayTest, ACompletedLevelSendsStartCompleteAndItsAttributionEventWithTheShownNumber) {
  AddServiceManagers();
  LevelRig rig{world};
  PlayLevel(rig, 3, true);
  EXPECT_EQ(AppEvents(), (Calls{"Level_Start 4", "Level_Complete 4"}));
  EXPECT_EQ(attribution->calls, Calls{"TrackEvent level-four"});
}

TEST_F(ServiceEventRelayTest, AFailedLevelThenItsReloadIsARestart) {
  AddServiceManagers();
  {
    // The inner scope ends the rig before the world is reopened for the retry.
    LevelRig rig{world};
    PlayLevel(rig, 0, false);
  }
  EXPECT_EQ(AppEvents(), (Calls{"Level_Start 1", "Level_Failed 1"}));
  EXPECT_EQ(attribution->calls, Calls{});

  // The same level's scene again (the retry button), this time completed: no table entry for 1.
  social->appEvents.clear();
  world.Reopen(spine_testing::FixtureAssets("gameplay"));
  AddServiceManagers();
  LevelRig again{world};
  PlayLevel(again, 0, true);
  EXPECT_EQ(AppEvents(), (Calls{"Level_Restart 1", "Level_Start 1", "Level_Complete 1"}));

  // The next level after a success is no restart.
  social->appEvents.clear();
  world.Reopen(spine_testing::FixtureAssets("gameplay"));
  LevelRig next{world};
  AddServiceManagers();
  PlayLevel(next, 1, false);
  EXPECT_EQ(AppEvents(), (Calls{"Level_Start 2", "Level_Failed 2"}));
}

TEST_F(ServiceEventRelayTest, WithoutServiceManagersTheLevelPlaysAsBefore) {
  LevelRig rig{world};
  PlayLevel(rig, 2, false);
  EXPECT_TRUE(social->calls.empty());
  EXPECT_TRUE(attribution->calls.empty());
  // The analytics path does not need the service managers: stored level 2 still reports the start
  // and failure of Level 3.
  EXPECT_EQ(analytics.events(), (Calls{"start World01 Level 3", "fail World01 Level 3"}));
  EXPECT_EQ(rig.manager->gameState, GameState::GAME_PLAY_ENDED);
}

}  // namespace
