// What does one frame cost with N objects whose component has a per-frame hook? It should grow
// linearly with N and stay well under a microsecond per hook.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/world.h"

namespace {

struct Spinner : engine::Component {
  float angle = 0;
  void OnFrame() override { angle += 90.0f * world().time().deltaTime(); }
};

engine::WorldSettings BenchSettings(const std::filesystem::path& dataDir) {
  engine::WorldSettings settings;
  settings.assetsDir = std::filesystem::temp_directory_path();  // no build list: no scene
  settings.dataDir = dataDir;
  return settings;
}

void BM_FrameWithPerFrameHooks(benchmark::State& state) {
  std::filesystem::path dataDir =
      std::filesystem::temp_directory_path() / ("ember-bench-frame-" + std::to_string(::getpid()));
  {
    engine::World world(BenchSettings(dataDir));
    const auto count = state.range(0);
    for (std::int64_t i = 0; i < count; ++i) world.CreateObject("spinner").AddComponent<Spinner>();
    world.Frame(1.0f / 60);  // everything has started
    for (auto _ : state) world.Frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * count);
    // Seconds of frame per object (each has one OnFrame; the empty hooks of the other phases count too).
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  std::filesystem::remove_all(dataDir);
}
BENCHMARK(BM_FrameWithPerFrameHooks)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
