#include "persistence/savefile_manager.h"

#include <exception>
#include <string_view>

#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/world.h"

namespace com::bramblewick::utility {
namespace {
// The keys equal the names of the ConstantManager constants; the framework that defines those
// sits above this layer, so the texts are repeated here.
constexpr std::string_view IS_GAMEOVER_SUCCESS = "isGameoverSuccess";
constexpr std::string_view GAME_SCORE = "gameScore";
constexpr std::string_view CURRENT_LEVEL_NUMBER = "currentLevelNumber";
constexpr std::string_view GAME_START_TIME = "gameStartTime";
constexpr std::string_view GAME_END_TIME = "gameEndTime";
constexpr std::string_view TOTAL_LEVEL_COMPLETED_TIME = "totalLevelCompletedTime";

// The flag's write reports a failure only as false, whatever the store throws.
bool SetBool(engine::Preferences& preferences, std::string_view key, bool value) noexcept {
  try {
    preferences.SetInt(key, value ? 1 : 0);
    return true;
  } catch (...) {
    return false;
  }
}
}  // namespace

void SavefileManager::SaveGameData(const GameplayData& gameplayData) {
  engine::Preferences& preferences = world().preferences();
  if (!SetBool(preferences, IS_GAMEOVER_SUCCESS, gameplayData.isGameoverSuccess)) {
    engine::Log::Warning("SavefileManager.SaveGameData: the store refused \"isGameoverSuccess\"; saving the rest");
  }
  preferences.SetInt(GAME_SCORE, gameplayData.gameScore);
  preferences.SetInt(CURRENT_LEVEL_NUMBER, gameplayData.currentLevelNumber);
  preferences.SetFloat(GAME_START_TIME, gameplayData.gameStartTime);
  preferences.SetFloat(GAME_END_TIME, gameplayData.gameEndTime);
  preferences.SetFloat(TOTAL_LEVEL_COMPLETED_TIME, gameplayData.totalLevelCompletedTime);
  // The store buffers writes until a commit; committing here is what lets a failing store
  // reach the caller instead of only the end-of-frame log.
  preferences.Save();
}

std::shared_ptr<GameplayData> SavefileManager::LoadGameData() {
  const engine::Preferences& preferences = world().preferences();
  auto record = std::make_shared<GameplayData>();
  record->isGameoverSuccess = preferences.GetInt(IS_GAMEOVER_SUCCESS, 0) == 1;
  record->gameScore = preferences.GetInt(GAME_SCORE, 0);
  record->currentLevelNumber = preferences.GetInt(CURRENT_LEVEL_NUMBER, 0);
  record->gameStartTime = preferences.GetFloat(GAME_START_TIME, 0.0f);
  record->gameEndTime = preferences.GetFloat(GAME_END_TIME, 0.0f);
  record->totalLevelCompletedTime = preferences.GetFloat(TOTAL_LEVEL_COMPLETED_TIME, 0.0f);
  return record;
}

}  // namespace com::bramblewick::utility
