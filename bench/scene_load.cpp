// How long does a scene file of 1,000 objects take to load? Each object has a name, a pose, a
// parent for half of them, and a component with five fields including a reference.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "tests/support/register_once.h"

namespace {

struct BenchMover : engine::Component {
  float speed = 0;
  int lane = 0;
  std::string label;
  engine::Vec3 offset;
  engine::Ref<engine::Object> target;
  static void Describe(engine::TypeBuilder<BenchMover>& t) {
    t.Field<&BenchMover::speed>("speed")
        .Field<&BenchMover::lane>("lane")
        .Field<&BenchMover::label>("label")
        .Field<&BenchMover::offset>("offset")
        .Field<&BenchMover::target>("target");
  }
};
constexpr int OBJECTS = 1000;

// A temporary assets folder with build.json and scenes/Big.json.
struct BigScene {
  BigScene() : root(std::filesystem::temp_directory_path() / ("ember-bench-scene-" + std::to_string(::getpid()))) {
    test_support::RegisterOnce<BenchMover>("BenchMover");
    std::filesystem::create_directories(root / "scenes");
    std::ofstream(root / "build.json") << R"({"scenes": ["Big"]})";
    std::ofstream scene(root / "scenes" / "Big.json");
    scene << "{\"objects\": [\n";
    for (int i = 1; i <= OBJECTS; ++i) {
      // Every even object is a child of the one before it.
      std::string parent = i % 2 == 0 ? ", \"parent\": " + std::to_string(i - 1) : "";
      scene << "  {\"id\": " << i << ", \"name\": \"Object " << i << "\"" << parent << ", \"position\": [" << i
            << ", 0, 1.5], \"rotation\": [0, 90, 0], \"components\": [{\"type\": \"BenchMover\", \"id\": "
            << OBJECTS + i << ", \"fields\": {\"speed\": 2.5, \"lane\": " << i % 3 << ", \"label\": \"mover\", "
            << "\"offset\": [0, 1, 0], \"target\": {\"ref\": " << (i % OBJECTS) + 1 << "}}}]}"
            << (i < OBJECTS ? ",\n" : "\n");
    }
    scene << "]}\n";
  }
  ~BigScene() { std::filesystem::remove_all(root); }
  engine::WorldSettings Settings() const {
    engine::WorldSettings settings;
    settings.assetsDir = root;
    settings.dataDir = root / "data";
    return settings;
  }
  std::filesystem::path root;
};

// Reading and building only: the file, the JSON parse, objects, components, fields.
void BM_BuildSceneFile1000Objects(benchmark::State& state) {
  BigScene big;
  engine::World world(big.Settings());
  for (auto _ : state) {
    auto built = engine::BuildObjectsFromFile(world, big.root / "scenes" / "Big.json");
    if (!built || built->size() != OBJECTS) state.SkipWithError(built.error().c_str());
    if (built) benchmark::DoNotOptimize(built->data());
  }
  state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_BuildSceneFile1000Objects)->Unit(benchmark::kMillisecond);

// The whole single load at the end of a frame: build, destroy the previous 1,000, enter and
// create and enable the new ones.
void BM_LoadScene1000Objects(benchmark::State& state) {
  BigScene big;
  engine::World world(big.Settings());
  world.Start();
  for (auto _ : state) {
    world.LoadScene("Big");
    world.Frame(1.0f / 60);
  }
  if (!world.lastSceneError().empty()) state.SkipWithError(world.lastSceneError().c_str());
  state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_LoadScene1000Objects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
