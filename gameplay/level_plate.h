#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "framework/mox_behaviour.h"

// The start screen's plate: "Level N: title" with the player's own level number, which keeps
// growing after the fifth level while the scenes repeat, each further round of them named by
// its numeral ("Morning Market II"); and the best stars the level's cooking has earned so far.
class LevelPlate : public MoxBehaviour {
 public:
  // Scene data.
  engine::Ref<engine::UiLabel> label;
  std::string title;
  // The best-so-far row, coloured as LevelStars colours its own; the level as LevelStars names it.
  std::vector<engine::Ref<engine::UiImage>> stars;
  std::string level;
  engine::Color earnedColor{1.0f, 0.83f, 0.23f, 1.0f};
  engine::Color missedColor{1.0f, 1.0f, 1.0f, 0.3f};

  static void Describe(engine::TypeBuilder<LevelPlate>& t);

  // "Level 7: Picnic Park II" for the 0-based level number 6.
  static std::string Text(std::int32_t levelNumber, const std::string& title);
  // 0 for the first round of the levels, 1 for the second, ...; never negative.
  static std::int32_t RoundOf(std::int32_t levelNumber);
  // "II", "III", ... for rounds 1, 2, ...; empty for the first.
  static std::string RoundNumeral(std::int32_t round);

  void OnGameDataLoad() override;
};
