#pragma once

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// Hides a part of a screen when play ends, whatever the outcome: the play screen's counter,
// bar and hint would otherwise stay over the chef scene and the end screens.
class HideOnGameOver : public MoxBehaviour {
 public:
  // Scene data.
  engine::Ref<engine::Object> target;

  static void Describe(engine::TypeBuilder<HideOnGameOver>& t);

  void OnGameOver() override;
};
