#pragma once

#include <cstdint>

#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"
#include "framework/mox_manager.h"

// The manager of every level scene: chains NONE, GAME_DATA_LOADED and GAME_INITIALIZED,
// switches the start, play and failure screens, reports progression to analytics, and closes
// a successful level with the chef's verdict, the level advance and a save.
class GameManager : public MoxManager {
 public:
  // Scene data: shows the chef's verdict.
  engine::Ref<engine::UiLabel> chefFeedbackText;

  static void Describe(engine::TypeBuilder<GameManager>& t);

  void None() override;
  void GameDataLoad() override;
  void GameStart() override;
  // Raises OnGameOver; on failure shows the failure screen, plays the failure clip and reports
  // the fail. Neither stamps the end time nor saves: a failed level is never saved, and a
  // successful one is closed by ExecuteGameOverEvent.
  void GameOver() override;

  // Closes the level: end time, the verdict for 0-5 (other values leave the label), play
  // screen hidden, level advanced and completion reported on success (failure screen
  // otherwise), save.
  void ExecuteGameOverEvent(std::int32_t scoreMultiplyer);

 protected:
  // Base creation, then requests NONE.
  void OnCreate() override;
};
