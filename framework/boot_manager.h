#pragma once

#include <string>

#include "clients/secret_text.h"
#include "engine/type_registry.h"
#include "framework/mox_manager.h"

// The boot scene's manager: starts the game-analytics client, loads the progress record and,
// 2.5 s of game time later, hands over to the level scene the stored level selects.
class BootManager : public MoxManager {
 public:
  static constexpr float HAND_OVER_DELAY = 2.5f;

  // The game-analytics collector, from scene data; none ships with the game, and with none set
  // the events stay on this machine.
  std::string gameAnalyticsCollectorUrl;
  clients::SecretText gameAnalyticsGameKey;
  clients::SecretText gameAnalyticsSecretKey;

  static void Describe(engine::TypeBuilder<BootManager>& t);

  void GameDataLoad() override;

  // How far the wait before the hand-over has run: 0 until it is scheduled, 1 when the level
  // is asked for. The boot splash shows it.
  float handOverProgress() const;

 protected:
  // Requests GAME_DATA_LOADED straight away (no NONE step), then initialises analytics.
  void OnCreate() override;

 private:
  double handOverScheduledAt_ = -1;  // game time; negative: not scheduled yet
};
