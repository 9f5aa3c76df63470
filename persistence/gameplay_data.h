#pragma once

#include <cstdint>

// The player's progress record. One instance is current per scene: the manager holds it and
// every behaviour shares it (std::shared_ptr), so a change made by one is seen by all.
struct GameplayData {
  std::int32_t gameScore = 0;
  // 0-based level to play: the number of levels completed so far. Never wraps; wrapping onto
  // the built scenes happens only when a scene is chosen.
  std::int32_t currentLevelNumber = 0;
  // Scaled engine clock, in seconds, when the last play started and ended.
  float gameStartTime = 0;
  float gameEndTime = 0;
  float totalLevelCompletedTime = 0;
  bool isGameoverSuccess = false;

  friend bool operator==(const GameplayData&, const GameplayData&) = default;
};
