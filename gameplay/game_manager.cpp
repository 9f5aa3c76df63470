/*
 * Steers a level from loading to its close on top of MoxManager's own steps. OnCreate, None and
 * GameDataLoad each request the next state, up to GAME_INITIALIZED; GameStart swaps the starting
 * screen for the play screen. GameOver finishes a failed level itself, while a successful one
 * stays open until FinishingManager calls ExecuteGameOverEvent, which shows the verdict, advances
 * the level and saves. gameplayData must be set from GameStart on, since these steps read it
 * directly.
 */
#include "gameplay/game_manager.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "clients/game_analytics.h"
#include "engine/animation/animator.h"
#include "engine/math.h"
#include "engine/world.h"
#include "gameplay/scene_reference.h"

namespace {

using gameplay_detail::Required;

constexpr const char* PROGRESSION_WORLD = "World01";

struct Verdict {
  const char* text;
  engine::Color color;
};

// The chef's verdict for the spices used; none outside 0-5.
std::optional<Verdict> VerdictFor(std::int32_t scoreMultiplyer) {
  switch (scoreMultiplyer) {
    case 0:
    case 1: return Verdict{"Yuck!", {1, 0, 0, 1}};
    case 2: return Verdict{"Trash!", {1, 1, 0, 1}};
    // A warm yellow, apart from the pure yellow of 2.
    case 3:
    case 4: return Verdict{"Cool!", {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}};
    case 5: return Verdict{"Nom Nom!", {0, 1, 0, 1}};
    // Covers negative counts too; ExecuteGameOverEvent then leaves the label as it was.
    default: return std::nullopt;
  }
}

// "Level " and the 1-based number; wide enough for any stored level number.
std::string ProgressionLevel(std::int64_t oneBasedLevel) { return "Level " + std::to_string(oneBasedLevel); }

}  // namespace

void GameManager::Describe(engine::TypeBuilder<GameManager>& t) {
  MoxManager::Describe(t);
  t.Field<&GameManager::chefFeedbackText>("chefFeedbackText");
}

void GameManager::OnCreate() {
  MoxManager::OnCreate();
  ChangeGameState(GameState::NONE);
}

void GameManager::None() {
  MoxManager::None();
  ChangeGameState(GameState::GAME_DATA_LOADED);
}

void GameManager::GameDataLoad() {
  MoxManager::GameDataLoad();
  ChangeGameState(GameState::GAME_INITIALIZED);
  if (engine::Animator* screen = Required(gameStartingUI, *this, "GameManager", "GameDataLoad", "gameStartingUI",
                                          "Animator")) {
    screen->SetBool(ConstantManager::HIDE, false);
  }
}

void GameManager::GameStart() {
  MoxManager::GameStart();
  if (engine::Animator* screen =
          Required(gameStartingUI, *this, "GameManager", "GameStart", "gameStartingUI", "Animator")) {
    screen->SetBool(ConstantManager::HIDE, true);
  }
  if (engine::Animator* screen = Required(gamePlayUI, *this, "GameManager", "GameStart", "gamePlayUI", "Animator")) {
    screen->SetBool(ConstantManager::HIDE, false);
  }
  // A stored 4 is reported as "Level 5". Widening to 64 bits before adding 1 keeps a stored
  // 2147483647 from overflowing.
  clients::GameAnalytics::Instance().AddProgressionEvent(
      clients::ProgressionStatus::Start, PROGRESSION_WORLD,
      ProgressionLevel(std::int64_t{gameplayData->currentLevelNumber} + 1));
}

void GameManager::GameOver() {
  // Replaces the base step: a failed level is never saved, and a successful one is closed by
  // ExecuteGameOverEvent once the chef has eaten.
  OnGameOver.Raise();
  if (gameplayData->isGameoverSuccess) return;
  if (engine::Animator* screen = Required(gameFaildUI, *this, "GameManager", "GameOver", "gameFaildUI", "Animator")) {
    screen->SetBool(ConstantManager::HIDE, false);
  }
  PlayThisSoundEffect(gameLoseFailAudioClip);
  // currentLevelNumber is not changed on a failure, so this carries the same number as the Start
  // event.
  clients::GameAnalytics::Instance().AddProgressionEvent(
      clients::ProgressionStatus::Fail, PROGRESSION_WORLD,
      ProgressionLevel(std::int64_t{gameplayData->currentLevelNumber} + 1));
}

// scoreMultiplyer picks only the verdict's text and color; on success the level advances by one
// whatever the count.
void GameManager::ExecuteGameOverEvent(std::int32_t scoreMultiplyer) {
  gameplayData->gameEndTime = world().time().time();
  if (std::optional<Verdict> verdict = VerdictFor(scoreMultiplyer)) {
    if (engine::UiLabel* label = Required(chefFeedbackText, *this, "GameManager", "ExecuteGameOverEvent",
                                          "chefFeedbackText", "UiLabel")) {
      label->SetColor(verdict->color);
      label->SetText(verdict->text);
    }
  }
  if (engine::Animator* screen =
          Required(gamePlayUI, *this, "GameManager", "ExecuteGameOverEvent", "gamePlayUI", "Animator")) {
    screen->SetBool(ConstantManager::HIDE, true);
  }
  if (gameplayData->isGameoverSuccess) {
    // The only place a level scene advances the level. A stored number at the top of the
    // range stays there rather than overflowing.
    if (gameplayData->currentLevelNumber < std::numeric_limits<std::int32_t>::max()) {
      ++gameplayData->currentLevelNumber;
    }
    // No + 1 here, as the number has just gone up: a stored 4 became 5, so this reports "Level 5"
    // as the Start event did. Only at the top of the range, where the number stays, do the two
    // differ.
    clients::GameAnalytics::Instance().AddProgressionEvent(clients::ProgressionStatus::Complete, PROGRESSION_WORLD,
                                                           ProgressionLevel(gameplayData->currentLevelNumber));
  } else {
    // The level number stays unchanged on this path, and unlike GameOver it sends no Fail event.
    if (engine::Animator* screen =
            Required(gameFaildUI, *this, "GameManager", "ExecuteGameOverEvent", "gameFaildUI", "Animator")) {
      screen->SetBool(ConstantManager::HIDE, false);
    }
    PlayThisSoundEffect(gameLoseFailAudioClip);
  }
  // Last, so that the end time and the new level number are already in gameplayData when the save
  // starts.
  SaveGame();
}
