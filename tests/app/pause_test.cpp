// Pause and resume with the real level scenes, headless: what a pause does to the clock and the
// state when play ends or the level is left while it is paused. (The window tests press the
// pause button and come back to the window as a player does.)

#include <gtest/gtest.h>

#include "game_session.h"
#include "gameplay/pause_control.h"

namespace {

using app_testing::GameSession;

class Pause : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Boot();
    ASSERT_TRUE(game.RunToStartScreen("Level1"));
    game.Tap();
    game.Frames(5);
    ASSERT_EQ(game.manager().gameState, GameState::GAME_PLAY_STARTED);
  }
  PauseControl& control() { return *game.world().FindComponent<PauseControl>(); }

  GameSession game;
};

TEST_F(Pause, StopsTheClockUntilPlayIsBack) {
  control().Pause();
  EXPECT_EQ(game.world().time().timeScale(), 0.0f);
  game.Frames(3);
  EXPECT_EQ(game.manager().gameState, GameState::GAME_PLAY_PAUSED);
  const float stopped = game.world().time().time();
  game.Frames(30);
  EXPECT_EQ(game.world().time().time(), stopped);

  control().Resume();
  // The clock waits for the state: nothing moves on the frame between the tap and its return.
  EXPECT_EQ(game.world().time().timeScale(), 0.0f);
  game.Frames(2);
  EXPECT_EQ(game.manager().gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_EQ(game.world().time().timeScale(), 1.0f);
  EXPECT_FALSE(control().pausedScreen->activeSelf());
}

// A pause asked for on the very frame play ends (the hit and the press together) gives way to
// the end: the clock runs again, the paused screen goes, and a resume cannot take the ended
// level back into play.
TEST_F(Pause, GivesWayToTheEndOfPlayOnTheSameFrame) {
  control().Pause();
  game.manager().ChangeGameState(GameState::GAME_PLAY_ENDED);
  game.Frames(3);
  EXPECT_EQ(game.manager().gameState, GameState::GAME_PLAY_ENDED);
  EXPECT_FALSE(control().paused());
  EXPECT_EQ(game.world().time().timeScale(), 1.0f);
  EXPECT_FALSE(control().pausedScreen->activeSelf());
  control().Resume();
  game.Frames(3);
  EXPECT_EQ(game.manager().gameState, GameState::GAME_PLAY_ENDED);
}

// Its scene going away while paused (the control disabled on the way out) must not leave the
// next scene with a stopped clock.
TEST_F(Pause, GoingAwayWhilePausedGivesTheClockBack) {
  control().Pause();
  game.Frames(2);
  control().object().SetActive(false);
  EXPECT_EQ(game.world().time().timeScale(), 1.0f);
}

TEST_F(Pause, NothingPausesOnceThePlayHasEnded) {
  game.manager().ChangeGameState(GameState::GAME_PLAY_ENDED);
  game.Frames(2);
  control().Pause();
  EXPECT_FALSE(control().paused());
  EXPECT_EQ(game.world().time().timeScale(), 1.0f);
}

}  // namespace
