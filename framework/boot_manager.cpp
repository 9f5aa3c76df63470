/*
 * Takes the boot scene from creation to the request for a level. Creation asks for the loaded
 * state, then starts the analytics client with values from scene data. GameDataLoad stamps the
 * game time and queues a delayed action on the toolbox, which picks a build index and passes it to
 * the scene loader. handOverProgress divides the time since that stamp by the same delay, so bar
 * and hand-over keep in step.
 */
#include "framework/boot_manager.h"

#include <algorithm>
#include <memory>

#include "clients/game_analytics.h"
#include "engine/log.h"
#include "engine/world.h"
#include "framework/mox_tools.h"
#include "utility/function_manager.h"
#include "utility/scene_manager.h"

using com::bramblewick::utility::FunctionManager;
using com::bramblewick::utility::SceneManager;

void BootManager::Describe(engine::TypeBuilder<BootManager>& t) {
  MoxManager::Describe(t);
  t.Field<&BootManager::gameAnalyticsCollectorUrl>("gameAnalyticsCollectorUrl");
  t.Field<&BootManager::gameAnalyticsGameKey>("gameAnalyticsGameKey");
  t.Field<&BootManager::gameAnalyticsSecretKey>("gameAnalyticsSecretKey");
}

void BootManager::OnCreate() {
  MoxManager::OnCreate();
  ChangeGameState(GameState::GAME_DATA_LOADED);
  // The only initialisation of the client; every level's progression events rely on it.
  clients::GameAnalytics::Settings settings;
  settings.dataFolder = world().dataFolder();
  settings.collectorUrl = gameAnalyticsCollectorUrl;
  settings.gameKey = gameAnalyticsGameKey.value;
  settings.secretKey = gameAnalyticsSecretKey.value;
  clients::GameAnalytics::Start(settings, world());
}

void BootManager::GameDataLoad() {
  MoxManager::GameDataLoad();
  FunctionManager* delays = MoxTools ? MoxTools->functionManager.get() : nullptr;
  if (delays == nullptr) {
    engine::Log::Error("BootManager \"" + name() +
                       "\".GameDataLoad: no delayed-action service (MoxTools.functionManager); the first "
                       "level is never loaded");
    return;
  }
  // Stamped only once the service is known to exist, so progress stays at 0 when nothing was
  // scheduled.
  handOverScheduledAt_ = world().time().timeAsDouble();
  // The service on the toolbox holds the hand-over, so it survives this scene; it uses the
  // record and the loader, not this manager.
  delays->ExecuteAfterSecond(HAND_OVER_DELAY, [self = engine::Ref<BootManager>(this), record = gameplayData,
                                               tools = MoxTools, managerName = name()]() {
    SceneManager* loader = tools ? tools->sceneManager.get() : nullptr;
    if (loader == nullptr) {
      engine::Log::Error("BootManager \"" + managerName +
                         "\": no scene loader (MoxTools.sceneManager); staying in the boot scene");
      return;
    }
    // GetValidLevelIndex says why a build without level scenes loads nothing.
    std::int32_t index = 0;
    if (self) {
      index = self->GetValidLevelIndex();
    } else {
      // The manager is gone by now, so the index comes from the captured record and the scene
      // count, and this branch has to report a failure itself.
      index = MoxManager::ValidLevelIndex(record->currentLevelNumber, tools->world().sceneCount());
      if (index < 1) engine::Log::Error("BootManager: the build has no level scene; staying in the boot scene");
    }
    // Build index 0 is the boot scene, so a lower result than 1 must not reach the loader.
    if (index >= 1) loader->LoadLevel(index);
  });
}

float BootManager::handOverProgress() const {
  // Without this test the initial -1 would count as a start time: at 1 s of game time the bar
  // would show (1 + 1) / 2.5 = 0.8.
  if (handOverScheduledAt_ < 0) return 0;
  const double waited = world().time().timeAsDouble() - handOverScheduledAt_;
  return static_cast<float>(std::clamp(waited / HAND_OVER_DELAY, 0.0, 1.0));
}

ENGINE_REGISTER_COMPONENT(BootManager);
