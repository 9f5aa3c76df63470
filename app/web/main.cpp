// The game in the browser: the page passes its query as the command line (?autoplay&levels=1
// becomes --autoplay --levels 1), and main returns once the frame loop is running; the world
// and its platform live as long as the page.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/app_types.h"
#include "app/autoplay.h"
#include "app/options.h"
#include "clients/service_clients.h"
#include "engine/platform/web/web_platform.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/world.h"
#include "framework/constant_manager.h"

namespace {

struct Game {
  std::unique_ptr<engine::World> world;
  // The browser build has no networked clients: these are the ones that send nothing.
  std::unique_ptr<clients::ServiceClients> services;
  std::unique_ptr<engine::WebPlatform> platform;
  std::unique_ptr<emberchef::AutoplayPlayer> player;
  emberchef::AutoplaySettings playerSettings;
};

// The page shows what went wrong instead of its canvas.
EM_JS(void, ember_show_failure, (const char* text), {
  if (Module.showFailure) Module.showFailure(UTF8ToString(text));
});

// Frames of the built-in player per animation frame: the page's ?speed, 1 to 16.
EM_JS(int, ember_page_speed, (), {
  const speed = parseInt(new URLSearchParams(location.search).get('speed'), 10);
  return speed >= 1 && speed <= 16 ? speed : 1;
});

int SpeedFromPage() { return ember_page_speed(); }

// The browser tests' hook, off unless a test's script set window.emberTestHooks before the
// page loaded (no address or control reaches it): `speed` frames of 1/60 s per animation frame
// (1 to 16), and with `flame` the built-in player holds the flame on the track while the
// test's touches do everything else; with `flame` set, both are read every frame.
EM_JS(int, ember_test_speed, (), {
  const hooks = window.emberTestHooks;
  const speed = hooks ? parseInt(hooks.speed, 10) : 0;
  return speed >= 1 && speed <= 16 ? speed : 0;
});

// -1: no such hook; 0: the lighter runs unlit; 1: the built-in player holds the flame. Read
// every frame, so a test can choose for each level.
EM_JS(int, ember_test_flame, (), {
  const hooks = window.emberTestHooks;
  if (!hooks || hooks.flame === undefined) return -1;
  return hooks.flame ? 1 : 0;
});

int Fail(const std::string& text) {
  std::fprintf(stderr, "error: emberchef: %s\n", text.c_str());
  ember_show_failure(text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  emberchef::RegisterAppTypes();
  const engine::Result<emberchef::Options> parsed = emberchef::ParseOptions(argc, argv);
  if (!parsed) return Fail(parsed.error());
  const emberchef::Options& options = *parsed;
  if (options.seed) engine::Random::Seed(*options.seed);

  static Game game;  // as long as the page
  engine::WorldSettings settings;
  settings.assetsDir = engine::WebPlatform::AssetsFolder();
  settings.dataDir = engine::WebPlatform::DataFolder();
  game.world = std::make_unique<engine::World>(settings);
  game.services = std::make_unique<clients::ServiceClients>(*game.world);
  auto opened = engine::WebPlatform::Open(*game.world, engine::WebPlatformSettings{});
  if (!opened) return Fail(opened.error());
  game.platform = std::move(opened).value();

  game.world->Start();
  if (const int testSpeed = ember_test_speed(); testSpeed > 0) {
    game.platform->SetFixedStep(game.playerSettings.frameSeconds, testSpeed);
  }
  if (!options.autoplay && ember_test_flame() >= 0) {
    game.playerSettings.flameOnly = true;
    game.playerSettings.levels = 1000;  // as many as the test plays
    game.player = std::make_unique<emberchef::AutoplayPlayer>(game.playerSettings, stdout, *game.world);
    game.platform->Run([] {
      // Both read every frame: a test slows down where it taps fast (the chef scene).
      game.platform->SetFixedStep(game.playerSettings.frameSeconds, std::max(1, ember_test_speed()));
      game.player->SetHoldsFlame(ember_test_flame() == 1);
      if (!game.player->finished()) game.player->BeforeFrame();
    });
    return 0;
  }
  if (!options.autoplay) {
    game.platform->Run();
    return 0;
  }
  // The built-in player plays with the fixed frame time of the headless runs, so that a seed
  // repeats a run; ?speed=N plays N frames an animation frame.
  game.playerSettings.levels = options.levels;
  game.playerSettings.assetsDir = settings.assetsDir;
  game.platform->SetFixedStep(game.playerSettings.frameSeconds, SpeedFromPage());
  std::printf("emberchef autoplay: %d level(s), stored currentLevelNumber %d\n", options.levels,
              game.world->preferences().GetInt(ConstantManager::currentLevelNumber));
  game.player = std::make_unique<emberchef::AutoplayPlayer>(game.playerSettings, stdout, *game.world);
  game.platform->Run([] {
    if (!game.player->finished()) game.player->BeforeFrame();
  });
  return 0;
}
