// How long does loading a level scene take, the pickup placement included? Aim: under 10 ms.
//
// Measured as the game does it: a load requested during a frame is carried out at the end of
// that frame, destroying the level that was there (the toolbox stays), reading the scene file,
// creating and enabling its objects (the placement copies the pickup template along the whole
// track) and telling the listeners. Each iteration is that one frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/level_session.h"
#include "engine/world.h"
#include "gameplay/pickups_item.h"

namespace {

void BM_LoadLevelScene(benchmark::State& state) {
  const int buildIndex = static_cast<int>(state.range(0));
  bench_support::LevelSession session;
  engine::World& world = session.world();
  state.SetLabel(world.buildScenes()[static_cast<std::size_t>(buildIndex)]);

  for (auto _ : state) {
    world.LoadScene(buildIndex);
    world.Frame(bench_support::FRAME_SECONDS);
  }

  if (world.activeScene().buildIndex != buildIndex) state.SkipWithError("the level scene did not load");
  state.counters["objects"] = static_cast<double>(world.objects().size());
  state.counters["pickups"] = static_cast<double>(world.FindComponents<PickupsItem>().size());
}
BENCHMARK(BM_LoadLevelScene)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
