// A player's whole road through a real level scene, frame by frame, with the pointer driven by
// the test: start screen, first touch, run, finish or failure, chef, verdict, save, next level.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/physics/box_collider.h"
#include "game_session.h"
#include "gameplay/target_follower.h"

namespace {

using app_testing::GameSession;
using app_testing::Near;

// Drives a booted game from the start screen of Level1 with scripted presses, taps and frames, and
// checks the state after each stage. Each test gets a fresh session from the fixture, and the
// parameterised failure cases inherit the same start. The steps depend on their order: a press is
// followed by frames before its effect is checked, and the helpers that run to a stage are
// asserted because later checks read what that stage leaves behind.
class LevelRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Boot();
    ASSERT_TRUE(game.RunToStartScreen("Level1"));
  }
  static bool Shown(const engine::Ref<engine::Animator>& screen) { return GameSession::Shown(screen); }

  GameSession game;
};

TEST_F(LevelRoad, SuccessFromTheFirstTouchToTheNextLevel) {
  // An enemy ends the run even with the flame out, as the failure cases below show, so a run meant
  // to succeed needs them gone.
  game.ClearEnemies();
  GameManager& manager = game.manager();
  PlayerController& lighter = game.lighter();
  FinishingManager& finishing = game.finishing();
  EXPECT_TRUE(Shown(manager.gameStartingUI));
  EXPECT_FALSE(Shown(manager.gamePlayUI));

  game.Press();
  game.Frames();
  EXPECT_TRUE(lighter.lighterOn()) << "the press that starts play lights the flame in its own frame";
  EXPECT_TRUE(lighter.flameAnim->GetBool("On"));
  EXPECT_EQ(manager.gameState, GameState::GAME_INITIALIZED) << "the start is applied next frame";
  game.Release();
  game.Frames();
  EXPECT_EQ(manager.gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_FALSE(lighter.lighterOn());
  EXPECT_FALSE(Shown(manager.gameStartingUI));
  EXPECT_TRUE(Shown(manager.gamePlayUI));
  EXPECT_EQ(manager.levelText->text(), "Level - 1");

  // With the flame out all the way, the bombs are harmless and the finish area ends play.
  ASSERT_TRUE(game.RunToEndOfPlay());
  // Taken before any further frame runs, since the length of the camera's move and the saved end
  // time are both measured against it.
  const float endOfPlay = game.world().time().time();
  EXPECT_TRUE(manager.gameplayData->isGameoverSuccess);
  EXPECT_TRUE(lighter.lighterOn()) << "after a success the flame burns with the finger up";
  const float stoppedAt = lighter.node().position().z;

  // The camera leaves the lighter for the chef's table while the bowl drops in with a bounce.
  engine::Camera* camera = engine::Camera::main(game.world());
  ASSERT_NE(camera, nullptr);
  const engine::Vec3 cameraTarget = finishing.coockingCameraPosition->node().position();
  const engine::Vec3 bowlTarget = finishing.cookingBowlPoint->node().position();
  engine::Node& bowl = finishing.cookingBowl->node();
  EXPECT_GT(bowl.position().y, bowlTarget.y + 20) << "the bowl waits out of sight until the success";
  std::vector<float> bowlHeights;
  ASSERT_TRUE(game.RunUntil(
      [&] {
        // The condition doubles as a recorder: whenever it is asked, it stores the bowl's height,
        // and the bounce is looked for in that series afterwards.
        bowlHeights.push_back(bowl.position().y);
        return finishing.isTapping();
      },
      2.0f, "tapping"));
  EXPECT_EQ(camera->object().GetComponent<TargetFollower>(), nullptr) << "the camera stops following";
  // Both ends of the move are noticed only at frame boundaries, so the measured time may be off by
  // a frame at either end.
  EXPECT_NEAR(game.world().time().time() - endOfPlay, FinishingManager::MOVE_TIME, 2 * GameSession::FRAME);
  EXPECT_TRUE(Near(camera->node().position(), cameraTarget));
  EXPECT_TRUE(Near(bowl.position(), bowlTarget));
  // Finds the first pair whose second height is greater: 5, 3, 0, 1 matches at 0, 1, while a plain
  // fall such as 5, 3, 0 runs to the end and fails.
  EXPECT_TRUE(std::adjacent_find(bowlHeights.begin(), bowlHeights.end(), std::less<float>()) != bowlHeights.end())
      << "a bounce rises again before it lands";
  EXPECT_FLOAT_EQ(lighter.node().position().z, stoppedAt) << "the lighter stops when play ends";

  // Nine taps in the three seconds: the first bottle and two full bars, multiplier 3.
  EXPECT_TRUE(Shown(manager.gameCustomUI));
  ASSERT_EQ(finishing.spiceNames().size(), 5u);
  EXPECT_EQ(finishing.spicesUsed(), 1);
  EXPECT_EQ(finishing.currenXText->text(), "1X");
  for (int i = 0; i < 9; ++i) game.Tap();
  EXPECT_TRUE(finishing.isTapping());
  EXPECT_EQ(finishing.spicesUsed(), 3);
  EXPECT_EQ(finishing.currenXText->text(), "3X");
  // spicesUsed counts from one and the names from zero, so with 3 used the current name is at
  // index 2.
  EXPECT_EQ(finishing.currentSpiceNameText->text(), finishing.spiceNames()[2]);
  ASSERT_TRUE(game.RunUntil([&] { return !finishing.isTapping(); }, FinishingManager::TAPPING_TIME, "end of tapping"));
  EXPECT_FALSE(Shown(manager.gameCustomUI));
  game.Tap();
  EXPECT_EQ(finishing.spicesUsed(), 3) << "a tap after the three seconds does nothing";

  // The chef's bite: verdict, play screen hidden, level advanced and saved.
  ASSERT_TRUE(game.RunUntil([&] { return Shown(manager.gameSuccessUI); }, 10.0f, "chef's bite"));
  EXPECT_EQ(manager.chefFeedbackText->text(), "Cool!");
  EXPECT_EQ(manager.chefFeedbackText->color(), (engine::Color{1, 235.0f / 255.0f, 4.0f / 255.0f, 1}));
  EXPECT_FALSE(Shown(manager.gamePlayUI));
  EXPECT_FALSE(Shown(manager.gameFaildUI));
  EXPECT_FALSE(finishing.cookingBowl->activeSelf()) << "the food is eaten";
  const auto stored = game.Stored();
  // The stored number counts from zero: it is 0 while Level1 is played and 1 once that is
  // completed, so Level2 starts with 1 as well.
  EXPECT_EQ(stored->currentLevelNumber, 1);
  EXPECT_TRUE(stored->isGameoverSuccess);
  EXPECT_GT(stored->gameEndTime, endOfPlay);
  // Equal times show that the end time was set before the save; a save made earlier would hold an
  // older value.
  EXPECT_EQ(stored->gameEndTime, manager.gameplayData->gameEndTime);

  ASSERT_TRUE(game.ClickButton("NextLevel"));
  ASSERT_TRUE(game.RunToStartScreen("Level2"));
  EXPECT_EQ(game.manager().gameplayData->currentLevelNumber, 1);
}

// What breaks the lighter, placed by hand just ahead of the start, and the finger on it.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  bool bomb;  // else an enemy
  bool flameHeld;
};

class FailureRoad : public LevelRoad, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureRoad, BreaksTheLighterShowsTheFailureAndSavesNothing) {
  const FailureCase& c = GetParam();
  game.ClearEnemies();
  // A copy of the values, taken before play, so that the stored data can be compared with it after
  // the failure and again after the reload.
  const GameplayData before = *game.Stored();
  // Declared outside the branches so that the collider made in either one can be examined once
  // play has ended.
  engine::Ref<engine::Collider> danger;
  if (c.bomb) {
    PickupsItem& bomb = game.PlacePickup(PickupsType::SMALL_BOMB, 4);
    danger = engine::Ref<engine::Collider>(bomb.GetComponent<engine::Collider>());
  } else {
    engine::Object& enemy = game.world().CreateObject("Enemy by hand");
    enemy.SetLayer(ConstantManager::ENEMY_LAYER);
    enemy.node().SetPosition({0, 0, 4});
    auto& box = enemy.AddComponent<engine::BoxCollider>();
    // The centre is at half the height, so the box reaches from 0 to 1.6 above the node and stands
    // on the ground where the lighter passes.
    box.SetCenter({0, 0.8f, 0});
    box.SetSize({1.1f, 1.6f, 1.1f});
    danger = engine::Ref<engine::Collider>(&box);
  }
  GameManager& manager = game.manager();
  PlayerController& lighter = game.lighter();

  game.Press();
  game.Frames();
  // The press that starts play also lights the flame. Keeping the finger down carries a burning
  // flame into the danger; lifting it here puts the flame out before the lighter gets there.
  if (!c.flameHeld) game.Release();
  ASSERT_TRUE(game.RunToEndOfPlay());
  EXPECT_FALSE(manager.gameplayData->isGameoverSuccess);
  // The danger stands at z 4, so 6 leaves room for its size and the lighter's while still telling
  // this end from the finish.
  EXPECT_LT(lighter.node().position().z, 6.0f) << "play ended at the danger, not at the finish";
  EXPECT_TRUE(lighter.brokenPlayerVFX->activeSelf());
  EXPECT_FALSE(lighter.vfxs[static_cast<std::size_t>(lighter.playerVFXIndex())]->activeSelf());
  EXPECT_FALSE(lighter.lighterOn()) << "after a failure the flame is out, finger down or not";
  if (c.bomb) {
    EXPECT_FALSE(danger->enabled()) << "the bomb is handled once";
  }
  EXPECT_TRUE(Shown(manager.gameFaildUI));
  EXPECT_FALSE(Shown(manager.gameSuccessUI));
  EXPECT_FALSE(game.finishing().isTapping());
  EXPECT_EQ(*game.Stored(), before) << "a failed level is never saved";

  // In the case that holds the flame the finger is still down, and the button needs a new press of
  // its own.
  if (game.down()) game.Release();
  game.Frames();
  ASSERT_TRUE(game.ClickButton("ReloadLevel"));
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  EXPECT_EQ(game.manager().gameplayData->currentLevelNumber, 0) << "the same level is played again";
  EXPECT_EQ(*game.Stored(), before);
}

// One case for each rule: a bomb needs the flame to do harm, an enemy does not. The lambda names
// the tests after the cases instead of numbering them.
INSTANTIATE_TEST_SUITE_P(, FailureRoad,
                         ::testing::Values(FailureCase{"BombTouchedWithTheFlame", true, true},
                                           FailureCase{"EnemyWithTheFlameOut", false, false}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(LevelRoad, BombPassedWithTheFlameOutIsHarmless) {
  game.ClearEnemies();
  PickupsItem& bomb = game.PlacePickup(PickupsType::BIGBOMB, 4);
  engine::Collider& bombCollider = *bomb.GetComponent<engine::Collider>();
  PlayerController& lighter = game.lighter();

  game.Press();
  game.Frames();
  game.Release();
  // The bomb is at z 4; relighting only beyond 6 keeps the new flame from touching it, which would
  // turn this into the failure case.
  ASSERT_TRUE(game.RunUntil([&] { return lighter.node().position().z > 6.0f; }, 3.0f, "lighter past the bomb"));
  // Lit again once the bomb is behind.
  game.Press();
  game.Frames(5);
  EXPECT_TRUE(lighter.lighterOn());
  EXPECT_EQ(game.manager().gameState, GameState::GAME_PLAY_STARTED);
  // A bomb that goes off has its collider disabled, so one still enabled shows that the touch was
  // never handled as a hit.
  EXPECT_TRUE(bombCollider.enabled());
  EXPECT_FALSE(lighter.brokenPlayerVFX->activeSelf());
  EXPECT_TRUE(lighter.vfxs[static_cast<std::size_t>(lighter.playerVFXIndex())]->activeSelf());
}

}  // namespace
