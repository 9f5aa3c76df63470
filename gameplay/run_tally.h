#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"
#include "framework/mox_behaviour.h"
#include "gameplay/pickups_type.h"

// Counts what the flame did during a run and shows it: the play screen's food counter, which
// pops at every cooked item; the success screen's "cooked of placed" line and the total cooked
// in the levels won since the game started; and the failure screen's advice, which names what
// broke the lighter. It only reads the run: the stored
// record is never touched. Pickup models report to it through PickupReport.
class RunTally : public MoxBehaviour {
 public:
  static constexpr float POP_SCALE = 1.45f;
  static constexpr float POP_TIME = 0.12f;

  // Scene data; any may be empty.
  engine::Ref<engine::UiLabel> counterText;
  engine::Ref<engine::UiLabel> summaryText;
  engine::Ref<engine::UiLabel> adviceText;
  engine::Ref<engine::UiLabel> totalText;
  std::string bombAdvice = "Lift your finger before the bombs";
  std::string enemyAdvice = "Light the torch gates: fire scares the water away";
  // Followed by the total.
  std::string totalPrefix = "Cooked this run: ";

  static void Describe(engine::TypeBuilder<RunTally>& t);

  // A pickup of this kind was cooked or set off by the flame.
  void Report(PickupsType kind);

  std::int32_t cooked() const { return cooked_; }
  std::int32_t cookedOf(PickupsType kind) const;
  // Food pickups on the track when the run began.
  std::int32_t placed() const { return placed_; }
  bool bombSetOff() const { return bombSetOff_; }

  void OnGameStart() override;
  void OnGameOver() override;

 protected:
  void OnStart() override;

 private:
  void CountPlaced();
  void ShowCounter();

  std::int32_t placed_ = 0;
  std::int32_t cooked_ = 0;
  std::array<std::int32_t, 3> cookedByKind_{};
  bool bombSetOff_ = false;
};
