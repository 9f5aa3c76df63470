// Progress across launches and the cycle of five level scenes, with the real boot scene, store
// and level scenes.

#include <gtest/gtest.h>

#include <string>

#include "engine/preferences.h"
#include "game_session.h"

namespace {

using app_testing::GameSession;

// Starts play in the waiting level and returns its level label.
std::string LabelAfterFirstTouch(GameSession& game) {
  // The touch is held for two frames so that the game sees it and starts play before the label is
  // read.
  game.Press();
  game.Frames(2);
  game.Release();
  return game.manager().levelText->text();
}

TEST(Progress, SurvivesARelaunchWithTheSameDataFolder) {
  GameSession game;
  game.Boot();
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  // The argument is the number of chef taps; none still wins the level, with the poorest verdict.
  ASSERT_TRUE(game.CompleteLevel(0));
  EXPECT_EQ(game.manager().chefFeedbackText->text(), "Yuck!") << "no taps: one bottle";

  game.Relaunch();
  ASSERT_TRUE(game.RunToStartScreen("Level2")) << "the boot scene hands over to the stored level";
  // The stored number counts from zero and the label from one, so 1 here and "Level - 2" below are
  // the same level.
  EXPECT_EQ(game.manager().gameplayData->currentLevelNumber, 1);
  EXPECT_EQ(LabelAfterFirstTouch(game), "Level - 2");
}

TEST(Progress, StoredLevelNumbersWrapOntoTheFiveLevelScenes) {
  // The scene is stored % 5 + 1 and the label stored + 1: for 12 that gives "Level3" and "Level -
  // 13". 4 and 5 sit on either side of the wrap.
  const struct {
    int stored;
    const char* scene;
    const char* label;
  } cases[] = {
      {0, "Level1", "Level - 1"}, {4, "Level5", "Level - 5"},  {5, "Level1", "Level - 6"},
      {9, "Level5", "Level - 10"}, {12, "Level3", "Level - 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored level " + std::to_string(c.stored));
    GameSession game;
    game.world().preferences().SetInt(ConstantManager::currentLevelNumber, c.stored);
    game.Boot();
    ASSERT_TRUE(game.RunToStartScreen(c.scene));
    EXPECT_EQ(LabelAfterFirstTouch(game), c.label);
  }
}

TEST(Progress, TheFifthLevelLeadsBackToTheFirst) {
  GameSession game;
  game.world().preferences().SetInt(ConstantManager::currentLevelNumber, 4);
  game.Boot();
  ASSERT_TRUE(game.RunToStartScreen("Level5"));
  ASSERT_TRUE(game.CompleteLevel(0));
  // The record goes on to 5 and does not return to 0; only the choice of scene wraps, so the label
  // below reads 6.
  EXPECT_EQ(game.Stored()->currentLevelNumber, 5);

  ASSERT_TRUE(game.ClickButton("NextLevel"));
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  EXPECT_EQ(game.manager().gameplayData->currentLevelNumber, 5);
  EXPECT_EQ(LabelAfterFirstTouch(game), "Level - 6");
}

}  // namespace
