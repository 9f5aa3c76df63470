// The human-like built-in player on the real levels, in this process.

#include "app/human_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/autoplay.h"
#include "support/temp_folder.h"

namespace {

using emberchef::AutoplaySettings;
using emberchef::LevelResult;
using emberchef::PlayerKind;

struct Played {
  int code = -1;
  std::vector<LevelResult> levels;
};

Played PlayHuman(int firstLevel, int levels, std::uint64_t seed, emberchef::HumanPlayerSettings human = {}) {
  test_support::TempFolder data("emberchef-human");
  AutoplaySettings settings;
  settings.assetsDir = EMBER_ASSETS_DIR;
  settings.dataDir = data.path();
  settings.seed = seed;
  settings.levels = levels;
  settings.firstLevel = firstLevel;
  settings.player = PlayerKind::Human;
  settings.human = human;
  Played played;
  settings.onLevel = [&played](const LevelResult& result) { played.levels.push_back(result); };
  std::FILE* sink = std::fopen("/dev/null", "w");
  played.code = emberchef::RunAutoplay(settings, sink);
  std::fclose(sink);
  return played;
}

bool Same(const LevelResult& a, const LevelResult& b) {
  return a.levelNumber == b.levelNumber && a.success == b.success && a.cause == b.cause && a.endZ == b.endZ &&
         a.foodCooked == b.foodCooked && a.playSeconds == b.playSeconds && a.flamePresses == b.flamePresses &&
         a.chefTaps == b.chefTaps && a.bombZs == b.bombZs && a.gateZs == b.gateZs;
}

TEST(HumanPlayer, SameSeedPlaysTheSameRun) {
  const Played first = PlayHuman(1, 3, 41);
  const Played again = PlayHuman(1, 3, 41);
  ASSERT_EQ(first.code, emberchef::AUTOPLAY_DONE);
  ASSERT_EQ(first.levels.size(), 3u);
  ASSERT_EQ(again.levels.size(), 3u);
  for (std::size_t i = 0; i < first.levels.size(); ++i) EXPECT_TRUE(Same(first.levels[i], again.levels[i])) << i;
  // Another seed is another run (placement and the player's own errors).
  const Played other = PlayHuman(1, 3, 42);
  ASSERT_EQ(other.levels.size(), 3u);
  EXPECT_FALSE(Same(first.levels[0], other.levels[0]) && Same(first.levels[1], other.levels[1]) &&
               Same(first.levels[2], other.levels[2]));
}

// Unlike the perfect player it fails some runs, and the failures end on the track before the
// finish line, to a bomb or an enemy; the wins cook food and tap the chef at its own pace.
TEST(HumanPlayer, WinsMostButNotAll) {
  int wins = 0;
  int losses = 0;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    const Played played = PlayHuman(3, 1, seed);
    ASSERT_EQ(played.levels.size(), 1u) << "seed " << seed;
    const LevelResult& level = played.levels[0];
    EXPECT_EQ(level.levelNumber, 3);
    if (level.success) {
      ++wins;
      EXPECT_GT(level.foodCooked, 0);
      // About 6 a second for the chef's few seconds of tapping, not one a frame.
      EXPECT_GT(level.chefTaps, 5);
      EXPECT_LT(level.chefTaps, 40);
    } else {
      ++losses;
      EXPECT_TRUE(level.cause == "bomb" || level.cause == "enemy") << level.cause;
      EXPECT_LT(level.endZ, level.finishZ);
    }
  }
  EXPECT_GT(wins, losses);
  EXPECT_GT(losses, 0);
}

// The reaction time is what makes it human: one that reacts a second late loses more.
TEST(HumanPlayer, ASlowerReactionLosesMore) {
  emberchef::HumanPlayerSettings slow;
  slow.reactionSeconds = 1.0f;
  int quickWins = 0;
  int slowWins = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const Played quick = PlayHuman(2, 1, seed);
    const Played late = PlayHuman(2, 1, seed, slow);
    ASSERT_EQ(quick.levels.size(), 1u);
    ASSERT_EQ(late.levels.size(), 1u);
    quickWins += quick.levels[0].success ? 1 : 0;
    slowWins += late.levels[0].success ? 1 : 0;
  }
  EXPECT_LT(slowWins, quickWins);
}

}  // namespace
