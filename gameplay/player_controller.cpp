#include "gameplay/player_controller.h"

void PlayerController::Describe(engine::TypeBuilder<PlayerController>& t) {
  t.Field<&PlayerController::finishLine>("finishLine")
      .Field<&PlayerController::defaultSpeed>("defaultSpeed")
      .Field<&PlayerController::additonalSpeed>("additonalSpeed")
      .Field<&PlayerController::flameAnim>("flameAnim")
      .Field<&PlayerController::brokenPlayerVFX>("brokenPlayerVFX")
      .Field<&PlayerController::vfxs>("vfxs");
}

float PlayerController::SpeedAt(float, float, float defaultSpeed, float) { return defaultSpeed; }
void PlayerController::OnCreate() { MoxBehaviour::OnCreate(); }
void PlayerController::OnGameDataLoad() {}
void PlayerController::OnGameOver() {}
void PlayerController::OnFrame() {}
void PlayerController::OnPhysicsStep() {}
void PlayerController::OnTriggerBegin(engine::Component&) {}
void PlayerController::OnTriggerStay(engine::Component&) {}
void PlayerController::BreakLighter() {}

ENGINE_REGISTER_COMPONENT(PlayerController);
