#include "gameplay/finishing_manager.h"

void FinishingManager::Describe(engine::TypeBuilder<FinishingManager>& t) {
  t.Field<&FinishingManager::chefAnim>("chefAnim")
      .Field<&FinishingManager::chefMouthPoint>("chefMouthPoint")
      .Field<&FinishingManager::coockingCameraPosition>("coockingCameraPosition")
      .Field<&FinishingManager::cookingBowlPoint>("cookingBowlPoint")
      .Field<&FinishingManager::cookingBowl>("cookingBowl")
      .Field<&FinishingManager::spiceBottlesHolder>("spiceBottlesHolder")
      .Field<&FinishingManager::currenXText>("currenXText")
      .Field<&FinishingManager::currentSpiceNameText>("currentSpiceNameText")
      .Field<&FinishingManager::coundownText>("coundownText")
      .Field<&FinishingManager::fillSprite>("fillSprite")
      .Method<&FinishingManager::BiteComplete>("BiteComplete");
}

void FinishingManager::OnCreate() { MoxBehaviour::OnCreate(); }
void FinishingManager::OnFrame() {}
void FinishingManager::OnTapStart(engine::Vec3) {}
void FinishingManager::OnGameOver() {}
void FinishingManager::BiteComplete() {}
void FinishingManager::StartTapping() {}
void FinishingManager::ActiveNextSpice() {}
void FinishingManager::EndOfTapping() {}
void FinishingManager::EatToChef() {}

ENGINE_REGISTER_COMPONENT(FinishingManager);
