/*
 * Checks how a level's cooked share becomes zero to three stars, and the key they are stored
 * under.
 */
#include "gameplay/level_stars.h"

#include <gtest/gtest.h>

namespace {

// Both thresholds are inclusive: 5 of 10 earns two stars and 9 of 10 three. One cooked item earns
// a star; nothing placed earns none.
TEST(LevelStars, FromTheShareOfFoodCooked) {
  const struct {
    const char* name;
    int cooked;
    int placed;
    int stars;
  } cases[] = {
      {"none of ten", 0, 10, 0},   {"one of ten", 1, 10, 1},   {"just under half", 4, 9, 1},
      {"half", 5, 10, 2},          {"just under 0.9", 8, 9, 2}, {"nine of ten", 9, 10, 3},
      {"all", 10, 10, 3},          {"nothing placed", 0, 0, 0}, {"more than placed", 12, 10, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LevelStars::Stars(c.cooked, c.placed, 0.5f, 0.9f), c.stars);
  }
}

TEST(LevelStars, KeptUnderAKeyOfTheirOwnPerLevel) {
  EXPECT_EQ(LevelStars::KeyOf("Level3"), "bestStars.Level3");
}

}  // namespace
