#include "gameplay/level_plate.h"

#include <cstdint>

void LevelPlate::Describe(engine::TypeBuilder<LevelPlate>& t) {
  t.Field<&LevelPlate::label>("label").Field<&LevelPlate::title>("title");
}

std::string LevelPlate::Text(std::int32_t levelNumber, const std::string& title) {
  // Wide enough for the largest stored number.
  return "Level " + std::to_string(std::int64_t{levelNumber} + 1) + ": " + title;
}

void LevelPlate::OnGameDataLoad() {
  MoxBehaviour::OnGameDataLoad();
  if (engine::UiLabel* plate = label.get(); plate != nullptr && gameplayData) {
    plate->SetText(Text(gameplayData->currentLevelNumber, title));
  }
}
