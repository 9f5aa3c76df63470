#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/type_registry.h"

// Sits on a pickup model beside its animator: the model's cooked or explosion clip calls
// "Touched" as it starts, and the scene's RunTally hears of it. The model knows its own kind,
// so nothing needs to read the pickup itself.
class PickupReport : public engine::Component {
 public:
  // A PickupsType value: the kind of the model this sits on.
  std::int32_t kind = 0;

  static void Describe(engine::TypeBuilder<PickupReport>& t);

  void Touched();
};
