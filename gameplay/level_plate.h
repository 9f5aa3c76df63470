#pragma once

#include <string>

#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"
#include "framework/mox_behaviour.h"

// The start screen's plate: "Level N: title" with the player's own level number, which keeps
// growing after the fifth level while the scenes repeat.
class LevelPlate : public MoxBehaviour {
 public:
  // Scene data.
  engine::Ref<engine::UiLabel> label;
  std::string title;

  static void Describe(engine::TypeBuilder<LevelPlate>& t);

  // "Level 7: Picnic Park" for the 0-based level number 6.
  static std::string Text(std::int32_t levelNumber, const std::string& title);

  void OnGameDataLoad() override;
};
