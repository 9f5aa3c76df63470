// What does resuming a routine cost? N routines wait for the next frame in a loop; one frame
// resumes each once. The frame without routines is the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/routine.h"
#include "engine/world.h"

namespace {

struct Host : engine::Component {
  std::int64_t resumes = 0;
  engine::Routine EveryFrame() {
    for (;;) {
      co_await engine::NextFrame{};
      ++resumes;
    }
  }
};

void BM_FrameResumingRoutines(benchmark::State& state) {
  std::filesystem::path dataDir =
      std::filesystem::temp_directory_path() / ("ember-bench-routine-" + std::to_string(::getpid()));
  {
    engine::WorldSettings settings;
    settings.assetsDir = std::filesystem::temp_directory_path();
    settings.dataDir = dataDir;
    engine::World world(settings);
    Host& host = world.CreateObject("host").AddComponent<Host>();
    const auto count = state.range(0);
    for (std::int64_t i = 0; i < count; ++i) host.StartRoutine(host.EveryFrame());
    world.Frame(1.0f / 60);
    std::int64_t before = host.resumes;
    for (auto _ : state) world.Frame(1.0f / 60);
    if (count > 0 && host.resumes - before != state.iterations() * count) state.SkipWithError("a routine missed a frame");
    state.SetItemsProcessed(state.iterations() * count);
  }
  std::filesystem::remove_all(dataDir);
}
BENCHMARK(BM_FrameResumingRoutines)->Arg(0)->Arg(1)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
