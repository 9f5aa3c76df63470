// The arithmetic behind the small feedback components: where a torch gate moves, how the music
// ducks, the progress bar, when a bomb warns, the start plate's text.

#include <gtest/gtest.h>

#include <vector>

#include "gameplay/bomb_warning.h"
#include "gameplay/lane_gate.h"
#include "gameplay/level_plate.h"
#include "gameplay/music_ducking.h"
#include "gameplay/track_progress.h"
#include "gameplay/verdict_reaction.h"

namespace {

// A spot is clear when bombs before it are at least 4 away and bombs after it at least 2.25. For a
// bomb at 38 the choices are 38 + 4 = 42 and 38 - 2.25 = 35.75, and 42 is nearer to 40. Bombs at
// 37 and 42.5 leave no room between them, since 41 lies past 40.25, so 37 - 2.25 = 34.75 wins over
// 46.5.
TEST(LaneGate, MovesToTheNearestSpotClearOfBombsBeforeAndAfter) {
  const struct {
    const char* name;
    float design;
    std::vector<float> bombs;
    float expected;
  } cases[] = {
      {"no bombs: it stays", 40, {}, 40},
      {"bombs far enough: it stays", 40, {35, 43}, 40},
      {"a bomb just before: it moves on past it", 40, {38}, 42},
      {"a bomb just after: it moves back from it", 40, {41}, 38.75f},
      {"bombs both sides: the narrow gap between them", 40, {37.5f, 44}, 41.5f},
      {"a gap too narrow: the nearest spot beyond", 40, {37, 42.5f}, 34.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Four units clear before the gate, 2.25 after.
    EXPECT_FLOAT_EQ(LaneGate::ClearSpot(c.design, c.bombs, 4.0f, 2.25f, 10.0f), c.expected);
  }
}

TEST(LaneGate, WithNoClearSpotInRangeTakesTheOneFarthestFromItsBombs) {
  // Bombs every three units: nowhere has four clear before and two after.
  std::vector<float> bombs;
  for (float z = 20; z <= 60; z += 3) bombs.push_back(z);
  const float spot = LaneGate::ClearSpot(40, bombs, 4.0f, 2.0f, 5.0f);
  EXPECT_GE(spot, 35.0f);
  EXPECT_LE(spot, 45.0f);
  // The best margin, by the same measure the search uses: before-room minus 4, after-room minus 2.
  float worst = 1e9f;
  for (float bomb : bombs) worst = std::min(worst, bomb < spot ? spot - bomb - 4.0f : bomb - spot - 2.0f);
  // The two clearances need 6 units and the bombs stand 3 apart, so the best spot splits the
  // missing 3 evenly. Between 38 and 41 that is 40.5: 2.5 - 4 and 0.5 - 2 are both -1.5. Other
  // gaps in range tie with it, so the test checks the margin and not the position.
  EXPECT_FLOAT_EQ(worst, -1.5f) << "halfway between the best pair";
}

// One step changes the volume by rate times time, here 4 * 0.05 = 0.2, and stops at the level it
// is heading for: 0.45 - 0.2 would be 0.25 but is held at 0.4.
TEST(MusicDucking, EasesDownUnderEffectsAndBackUpAfter) {
  EXPECT_FLOAT_EQ(MusicDucking::Next(1.0f, true, 1.0f, 0.4f, 4.0f, 0.05f), 0.8f);
  EXPECT_FLOAT_EQ(MusicDucking::Next(0.45f, true, 1.0f, 0.4f, 4.0f, 0.05f), 0.4f) << "never below the ducked level";
  EXPECT_FLOAT_EQ(MusicDucking::Next(0.4f, false, 1.0f, 0.4f, 4.0f, 0.05f), 0.6f);
  EXPECT_FLOAT_EQ(MusicDucking::Next(0.9f, false, 1.0f, 0.4f, 4.0f, 0.05f), 1.0f) << "never above full";
  EXPECT_FLOAT_EQ(MusicDucking::Next(0.7f, true, 1.0f, 0.4f, 4.0f, -1.0f), 0.7f) << "time never runs back";
}

TEST(TrackProgress, FillsFromTheStartLineToTheFinish) {
  EXPECT_FLOAT_EQ(TrackProgress::Progress(-3, 120), 0.0f);
  EXPECT_FLOAT_EQ(TrackProgress::Progress(30, 120), 0.25f);
  EXPECT_FLOAT_EQ(TrackProgress::Progress(130, 120), 1.0f);
  // A track of zero length has no share to compute, so it counts as empty instead of being divided
  // by.
  EXPECT_FLOAT_EQ(TrackProgress::Progress(10, 0), 0.0f) << "a finish at the start line shows nothing";
}

// The bomb's position comes first, then the lighter's, then the reach: 50 - 39 = 11 is within 12
// and 50 - 37 = 13 is not. The lighter counts as past somewhere between 0.2 and 1 beyond the bomb.
TEST(BombWarning, WarnsFromItsReachUntilTheLighterHasPassed) {
  EXPECT_FALSE(BombWarning::InReach(50, 37, 12)) << "still far";
  EXPECT_TRUE(BombWarning::InReach(50, 39, 12));
  EXPECT_TRUE(BombWarning::InReach(50, 50.2f, 12)) << "while the lighter is over it";
  EXPECT_FALSE(BombWarning::InReach(50, 51, 12)) << "passed";
  EXPECT_TRUE(BombWarning::Passed(50, 51));
  EXPECT_FALSE(BombWarning::Passed(50, 50.2f));
}

// The stored number counts from zero and five levels make a round, so 21 reads as level 22 in
// round 21 / 5 + 1 = 5. The numeral appears from the second round on. Adding one to the largest
// int needs a wider type.
TEST(LevelPlate, NamesThePlayersOwnLevel) {
  EXPECT_EQ(LevelPlate::Text(0, "Morning Market"), "Level 1: Morning Market");
  EXPECT_EQ(LevelPlate::Text(4, "Volcano Kitchen"), "Level 5: Volcano Kitchen");
  EXPECT_EQ(LevelPlate::Text(5, "Morning Market"), "Level 6: Morning Market II") << "the second round";
  EXPECT_EQ(LevelPlate::Text(21, "Picnic Park"), "Level 22: Picnic Park V");
  EXPECT_EQ(LevelPlate::Text(45, "Morning Market"), "Level 46: Morning Market X");
  EXPECT_EQ(LevelPlate::Text(-3, "Morning Market"), "Level -2: Morning Market") << "a bad stored number: no round";
  EXPECT_EQ(LevelPlate::Text(2147483647, "Picnic Park"), "Level 2147483648: Picnic Park 429496730")
      << "no overflow; numerals stop at 3999";
}

// These strings must match the verdicts the finishing sequence shows, character for character; the
// good ones are those for a multiplier of 3 or more.
TEST(VerdictReaction, CelebratesOnlyTheGoodVerdicts) {
  for (const char* verdict : {"Yuck!", "Trash!", ""}) EXPECT_FALSE(VerdictReaction::Celebrates(verdict)) << verdict;
  for (const char* verdict : {"Cool!", "Nom Nom!"}) EXPECT_TRUE(VerdictReaction::Celebrates(verdict)) << verdict;
}

}  // namespace
