/*
 * Tests the level manager's state chain and how it closes a level. State requests take effect in
 * the next frame, so tests request a state and then run one, while the verdict call acts at once
 * and is checked without a frame. Results are read from screens, labels, the recorded analytics
 * events and the save file. The level is stored counting from 0 and shown or reported counting
 * from 1.
 */
#include "gameplay/game_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/log.h"
#include "gameplay_rig.h"

namespace {

using gameplay_testing::AnalyticsRecorder;
using gameplay_testing::LevelRig;
using gameplay_testing::GameplayWorld;

class GameManagerTest : public ::testing::Test {
 protected:
  // Starts play at level `level` (stored before the scene starts) and applies the start step.
  void StartPlayAtLevel(int level) {
    GameplayData stored;
    stored.currentLevelNumber = level;
    // Must come before the first frames, in which the manager loads its data. A level saved later
    // would not reach the run.
    rig.savefiles->SaveGameData(stored);
    rig.RunToStartScreen();
    rig.manager->ChangeGameState(GameState::GAME_PLAY_STARTED);
    world.Frames(1);
  }
  // Loads the data through the save manager, so a test can tell what was written from what the
  // manager merely holds in memory.
  std::shared_ptr<GameplayData> Stored() { return rig.savefiles->LoadGameData(); }

  GameplayWorld world;
  AnalyticsRecorder analytics;
  // Declared last because it needs the world, and so that the recorder is already installed when
  // the manager is created.
  LevelRig rig{world};
};

TEST_F(GameManagerTest, ChainsToTheStartScreenAndStartsPlayWithLabelScreensAndStartEvent) {
  world.Frames(1);
  // The chain moves one state a frame: NONE after the first, data loaded after the second,
  // initialized after the third. RunToStartScreen relies on these three frames.
  EXPECT_EQ(rig.manager->gameState, GameState::NONE);
  EXPECT_FALSE(LevelRig::Shown(rig.manager->gameStartingUI));
  world.Frames(1);
  EXPECT_EQ(rig.manager->gameState, GameState::GAME_DATA_LOADED);
  EXPECT_TRUE(LevelRig::Shown(rig.manager->gameStartingUI)) << "shown two frames after the first";
  world.Frames(1);
  EXPECT_EQ(rig.manager->gameState, GameState::GAME_INITIALIZED);
  world.Frames(5);
  EXPECT_EQ(rig.manager->gameState, GameState::GAME_INITIALIZED) << "waits for the first touch";
  EXPECT_TRUE(analytics.events().empty());

  rig.manager->ChangeGameState(GameState::GAME_PLAY_STARTED);
  EXPECT_TRUE(LevelRig::Shown(rig.manager->gameStartingUI)) << "nothing happens in the frame of the request";
  world.Frames(1);
  EXPECT_FALSE(LevelRig::Shown(rig.manager->gameStartingUI));
  EXPECT_TRUE(LevelRig::Shown(rig.manager->gamePlayUI));
  EXPECT_EQ(rig.manager->levelText->text(), "Level - 1");
  EXPECT_EQ(analytics.events(), std::vector<std::string>{"start World01 Level 1"});
}

TEST_F(GameManagerTest, FailureShowsTheFailScreenPlaysTheClipReportsAndSavesNothing) {
  StartPlayAtLevel(3);
  world.Frames(10);
  // The success flag was never set, so ending play here counts as a failure.
  rig.manager->ChangeGameState(GameState::GAME_PLAY_ENDED);
  world.Frames(1);

  EXPECT_TRUE(LevelRig::Shown(rig.manager->gameFaildUI));
  EXPECT_FALSE(LevelRig::Shown(rig.manager->gameSuccessUI));
  EXPECT_EQ(rig.manager->runtimeSource()->clip(), rig.manager->gameLoseFailAudioClip);
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"start World01 Level 4", "fail World01 Level 4"}));
  EXPECT_EQ(rig.manager->gameplayData->currentLevelNumber, 3);
  EXPECT_EQ(rig.manager->gameplayData->gameEndTime, 0.0f) << "the failure step stamps no end time";
  const auto stored = Stored();
  EXPECT_EQ(stored->currentLevelNumber, 3);
  // The stored copy still holds what StartPlayAtLevel saved, which shows that neither the start
  // nor the failure of play wrote to it.
  EXPECT_EQ(stored->gameStartTime, 0.0f);
  EXPECT_FALSE(stored->isGameoverSuccess);
}

TEST_F(GameManagerTest, SuccessEndsPlayWithoutScreensOrSavingUntilTheVerdict) {
  StartPlayAtLevel(0);
  // With one task given, completing one is enough for the manager to end play as a success by
  // itself.
  rig.manager->totalGivenTask = 1;
  rig.manager->OnCompleteATask();
  world.Frames(1);

  EXPECT_EQ(rig.manager->gameState, GameState::GAME_PLAY_ENDED);
  EXPECT_FALSE(LevelRig::Shown(rig.manager->gameFaildUI));
  EXPECT_FALSE(LevelRig::Shown(rig.manager->gameSuccessUI)) << "the finishing sequence shows it";
  EXPECT_TRUE(LevelRig::Shown(rig.manager->gamePlayUI));
  EXPECT_EQ(rig.manager->gameplayData->currentLevelNumber, 0);
  EXPECT_EQ(Stored()->currentLevelNumber, 0);
  EXPECT_EQ(analytics.events(), std::vector<std::string>{"start World01 Level 1"});

  // These frames separate the end of play from the verdict, so the end time checked below can only
  // match the verdict's moment.
  world.Frames(3);
  const float verdictTime = world->time().time();
  rig.manager->ExecuteGameOverEvent(3);
  EXPECT_FALSE(LevelRig::Shown(rig.manager->gamePlayUI));
  // The event names the level just played, shown as 1, although the stored level has moved on to
  // 1, which would be shown as 2.
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"start World01 Level 1", "complete World01 Level 1"}));
  const auto stored = Stored();
  EXPECT_EQ(stored->currentLevelNumber, 1);
  EXPECT_TRUE(stored->isGameoverSuccess);
  EXPECT_EQ(stored->gameEndTime, verdictTime);
}

// Covers 0 to 5 and one value on either side. Multipliers outside the table leave the label's text
// and colour alone, but the level still closes and advances.
TEST_F(GameManagerTest, VerdictTableAndValuesOutsideIt) {
  const engine::Color untouched{0.1f, 0.2f, 0.3f, 1};
  const struct {
    int multiplier;
    const char* text;
    engine::Color color;
  } cases[] = {
      {-1, "untouched", untouched},
      {0, "Yuck!", {1, 0, 0, 1}},
      {1, "Yuck!", {1, 0, 0, 1}},
      {2, "Trash!", {1, 1, 0, 1}},
      {3, "Cool!", {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}},
      {4, "Cool!", {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}},
      {5, "Nom Nom!", {0, 1, 0, 1}},
      {6, "untouched", untouched},
  };
  StartPlayAtLevel(0);
  engine::UiLabel& label = *rig.manager->chefFeedbackText;
  // All rounds share one rig, so the level keeps rising by one a round, from 1 after the first to
  // 8 after the last.
  int expectedLevel = 0;
  for (const auto& c : cases) {
    label.SetText("untouched");
    label.SetColor(untouched);
    // The previous round hid this screen. Without showing it again, the check below would pass
    // even if this round did nothing.
    rig.manager->gamePlayUI->SetBool(ConstantManager::HIDE, false);
    rig.manager->gameplayData->isGameoverSuccess = true;

    rig.manager->ExecuteGameOverEvent(c.multiplier);
    ++expectedLevel;

    EXPECT_EQ(label.text(), c.text) << c.multiplier;
    const engine::Color got = label.color();
    // Compared as float lists so that a failure prints the channel values.
    EXPECT_EQ((std::vector<float>{got.r, got.g, got.b, got.a}),
              (std::vector<float>{c.color.r, c.color.g, c.color.b, c.color.a}))
        << c.multiplier;
    // The level is closed whatever the multiplier.
    EXPECT_FALSE(LevelRig::Shown(rig.manager->gamePlayUI)) << c.multiplier;
    EXPECT_EQ(Stored()->currentLevelNumber, expectedLevel) << c.multiplier;
  }
}

TEST_F(GameManagerTest, VerdictAfterAFailedPlayShowsTheFailScreenWithoutAdvancing) {
  StartPlayAtLevel(2);
  // The verdict text follows the multiplier alone, while this flag decides the screen, the clip
  // and whether the level advances. Even the best multiplier cannot turn a failed play into a
  // success.
  rig.manager->gameplayData->isGameoverSuccess = false;
  rig.manager->ExecuteGameOverEvent(5);

  EXPECT_EQ(rig.manager->chefFeedbackText->text(), "Nom Nom!");
  EXPECT_TRUE(LevelRig::Shown(rig.manager->gameFaildUI));
  EXPECT_EQ(rig.manager->runtimeSource()->clip(), rig.manager->gameLoseFailAudioClip);
  EXPECT_EQ(analytics.events(), std::vector<std::string>{"start World01 Level 3"}) << "no progression event";
  EXPECT_EQ(Stored()->currentLevelNumber, 2);
}

TEST_F(GameManagerTest, TheTopStoredLevelDoesNotOverflow) {
  GameplayData stored;
  // Adding 1 to this value would overflow a signed 32-bit integer. Both the stored level and the
  // number reported, normally one higher, must stay at 2147483647.
  stored.currentLevelNumber = std::numeric_limits<std::int32_t>::max();
  rig.savefiles->SaveGameData(stored);
  rig.RunToStartScreen();
  rig.manager->gameplayData->isGameoverSuccess = true;
  rig.manager->ExecuteGameOverEvent(1);
  EXPECT_EQ(Stored()->currentLevelNumber, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(analytics.events(), std::vector<std::string>{"complete World01 Level 2147483647"});
}

TEST_F(GameManagerTest, AMissingScreenIsNamedAndTheRestOfTheStepStillRuns) {
  engine::LogCapture log;
  // Cleared before the first frame, so every step of the chain runs without this screen. The error
  // names the field, and the other screen and the start event must still be handled.
  rig.manager->gamePlayUI = nullptr;
  StartPlayAtLevel(0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "gamePlayUI holds no Animator"));
  EXPECT_FALSE(LevelRig::Shown(rig.manager->gameStartingUI));
  EXPECT_EQ(analytics.events(), std::vector<std::string>{"start World01 Level 1"});
}

TEST_F(GameManagerTest, PublishesItsVerdictLabelBesideTheManagerFields) {
  const engine::TypeInfo* type = engine::TypeRegistry::Find("GameManager");
  // An assert, because the lookups below go through this pointer.
  ASSERT_NE(type, nullptr);
  for (const char* field : {"chefFeedbackText", "gameStartingUI", "gameFaildUI", "levelText", "gameWinAudioClip"}) {
    EXPECT_NE(type->FindField(field), nullptr) << field;
  }
  EXPECT_NE(type->FindMethod("NextLevel"), nullptr);
  EXPECT_NE(type->FindMethod("ReloadLevel"), nullptr);
}

}  // namespace
