// How long from a saved scene file to the rebuilt level: the watcher's look at the files, the
// check of every asset file with the game's loaders, and the frame that loads the scene again.
// The wait for the next look (at most LiveReload::POLL_SECONDS) comes on top.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../tests/support/temp_folder.h"
#include "app/live_reload.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"
#include "framework/game_state.h"
#include "gameplay/game_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr float FRAME_SECONDS = 1.0f / 60.0f;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_SavedSceneToRebuiltLevel(benchmark::State& state) {
  engine::Log::SetStderrLevel(engine::LogLevel::Warning);
  test_support::TempFolder folder("emberchef-bench-live");
  const fs::path assets = folder.path() / "assets";
  fs::copy(EMBER_ASSETS_DIR, assets, fs::copy_options::recursive);
  const fs::path data = folder.path() / "data";
  fs::create_directories(data);
  engine::Random::Seed(1);
  engine::WorldSettings settings;
  settings.assetsDir = assets;
  settings.dataDir = data;
  engine::World world(settings);
  world.Start();
  auto waiting = [&world] {
    const GameManager* manager = world.FindComponent<GameManager>();
    return manager != nullptr && manager->gameState == GameState::GAME_INITIALIZED;
  };
  for (int frame = 0; frame < 600 && !waiting(); ++frame) world.Frame(FRAME_SECONDS);
  emberchef::LiveReload& reload = emberchef::LiveReload::AddTo(world, assets, 1);

  const fs::path scene = assets / "scenes" / (world.activeScene().name + ".json");
  const std::string original = ReadText(scene);
  int saves = 0;
  for (auto _ : state) {
    // A save that renames the first tile, then one that names it back (a different size each
    // time: two saves within one tick of the file system clock differ in size or not at all).
    std::string text = original;
    if (++saves % 2 == 1) text.replace(text.find("\"Tile1\""), 7, "\"TileBB\"");
    std::ofstream(scene, std::ios::binary | std::ios::trunc) << text;
    reload.PollNow();
    world.Frame(FRAME_SECONDS);  // the scene loads at the end of this frame
    if (world.FindObject(saves % 2 == 1 ? "TileBB" : "Tile1") == nullptr) {
      state.SkipWithError(("not rebuilt: scene " + world.activeScene().name + "; " + reload.error()).c_str());
      break;
    }
  }
  state.counters["rebuilds"] = reload.rebuilds();
}
BENCHMARK(BM_SavedSceneToRebuiltLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
