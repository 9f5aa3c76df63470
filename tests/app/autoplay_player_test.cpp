// The built-in player on a world someone else steps, holding only the flame (the browser
// tests' hook): every screen's control is left to someone else's presses.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/autoplay.h"
#include "framework/game_state.h"
#include "game_session.h"

namespace {

using app_testing::GameSession;
using emberchef::AutoplayPlayer;
using emberchef::AutoplaySettings;

std::string Written(std::FILE* out) {
  std::rewind(out);
  std::string text;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
  return text;
}

class FlameOnlyPlayer : public ::testing::TestWithParam<bool> {};

TEST_P(FlameOnlyPlayer, StartsNothingItselfAndHoldsTheFlameOnlyWhenAsked) {
  const bool holdsFlame = GetParam();
  GameSession game;
  game.Boot();
  AutoplaySettings settings;
  settings.flameOnly = true;
  settings.levels = 100;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  AutoplayPlayer player(settings, out, game.world());
  player.SetHoldsFlame(holdsFlame);
  const auto step = [&](float seconds) {
    const float until = game.world().time().time() + seconds;
    while (game.world().time().time() < until) {
      player.BeforeFrame();
      game.Frames();
    }
  };
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  step(3.0f);
  EXPECT_EQ(game.manager().gameState, GameState::GAME_INITIALIZED) << "the player pressed the start screen";

  game.Tap();  // someone else's press
  const float until = game.world().time().time() + 80.0f;
  while (game.manager().gameState != GameState::GAME_PLAY_ENDED && game.world().time().time() < until) step(0.1f);
  ASSERT_EQ(game.manager().gameState, GameState::GAME_PLAY_ENDED);
  EXPECT_EQ(game.manager().gameplayData->isGameoverSuccess, holdsFlame);

  // The end screen (after the chef scene, where the player taps nothing) waits for a press.
  step(15.0f);
  EXPECT_EQ(game.world().activeScene().name, "Level1") << "the player pressed an end screen's button";
  const std::string text = Written(out);
  std::fclose(out);
  if (holdsFlame) {
    EXPECT_NE(text.find("level 1 [Level1]: success"), std::string::npos) << text;
    EXPECT_NE(text.find("multiplier 1 | verdict \"Yuck!\""), std::string::npos) << "no taps in the chef scene: " << text;
  } else {
    EXPECT_NE(text.find("level 1 [Level1]: fail (enemy)"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Flame, FlameOnlyPlayer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Held" : "Off"; });

}  // namespace
