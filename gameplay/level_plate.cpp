/*
 * Fills the start screen's plate once the game data has loaded. The stored 0-based level number
 * passes through RoundOf and RoundNumeral into Text, while the star row is read from the
 * preferences through LevelStars and does not depend on that number.
 */
#include "gameplay/level_plate.h"

#include <cstdint>

#include "engine/world.h"
#include "framework/constant_manager.h"
#include "gameplay/level_stars.h"

void LevelPlate::Describe(engine::TypeBuilder<LevelPlate>& t) {
  t.Field<&LevelPlate::label>("label")
      .Field<&LevelPlate::title>("title")
      .Field<&LevelPlate::stars>("stars")
      .Field<&LevelPlate::level>("level")
      .Field<&LevelPlate::earnedColor>("earnedColor")
      .Field<&LevelPlate::missedColor>("missedColor");
}

std::int32_t LevelPlate::RoundOf(std::int32_t levelNumber) {
  // Integer division: with five levels, numbers 0 to 4 are round 0 and 5 to 9 are round 1.
  return levelNumber > 0 ? levelNumber / ConstantManager::TOTAL_GAME_LEVELS : 0;
}

std::string LevelPlate::RoundNumeral(std::int32_t round) {
  if (round <= 0) return {};
  // Roman numerals up to 3999; rounds beyond (a thousand hours of play) by their number.
  const std::int64_t n = std::int64_t{round} + 1;
  if (n > 3999) return std::to_string(n);
  static constexpr struct {
    int value;
    const char* text;
  } DIGITS[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string text;
  std::int64_t rest = n;
  // Takes the largest value that still fits, as often as it fits. Round 13 is n = 14: X leaves 4,
  // then IV leaves 0, giving "XIV". The table must stay in descending order with the pairs such as
  // IV included, or 4 would come out as IIII.
  for (const auto& digit : DIGITS) {
    for (; rest >= digit.value; rest -= digit.value) text += digit.text;
  }
  return text;
}

std::string LevelPlate::Text(std::int32_t levelNumber, const std::string& title) {
  const std::string numeral = RoundNumeral(RoundOf(levelNumber));
  // Wide enough for the largest stored number.
  return "Level " + std::to_string(std::int64_t{levelNumber} + 1) + ": " + title +
         (numeral.empty() ? "" : " " + numeral);
}

void LevelPlate::OnGameDataLoad() {
  MoxBehaviour::OnGameDataLoad();
  if (engine::UiLabel* plate = label.get(); plate != nullptr && gameplayData) {
    plate->SetText(Text(gameplayData->currentLevelNumber, title));
  }
  // Outside the check above, so the stars show even without a label or game data.
  LevelStars::Show(stars, LevelStars::Best(world().preferences(), level), earnedColor, missedColor);
}

ENGINE_REGISTER_COMPONENT(LevelPlate);
