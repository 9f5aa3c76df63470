#include "gameplay/game_manager.h"

void GameManager::Describe(engine::TypeBuilder<GameManager>& t) {
  MoxManager::Describe(t);
  t.Field<&GameManager::chefFeedbackText>("chefFeedbackText");
}

void GameManager::OnCreate() { MoxManager::OnCreate(); }
void GameManager::None() { MoxManager::None(); }
void GameManager::GameDataLoad() { MoxManager::GameDataLoad(); }
void GameManager::GameStart() { MoxManager::GameStart(); }
void GameManager::GameOver() { OnGameOver.Raise(); }
void GameManager::ExecuteGameOverEvent(std::int32_t) {}

ENGINE_REGISTER_COMPONENT(GameManager);
