// What does one physics step cost with N resting static trigger colliders and one moving
// kinematic body? A resting static should cost nothing, so the step should not grow with N.
// And what does a downward ground probe cost among them?
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/world.h"

namespace {

constexpr float STEP = 0.02f;
constexpr int GROUND_LAYER = 10;
constexpr int PICKUP_LAYER = 12;

engine::WorldSettings BenchSettings(const std::filesystem::path& dataDir) {
  engine::WorldSettings settings;
  settings.assetsDir = std::filesystem::temp_directory_path();  // no build list, no physics.json
  settings.dataDir = dataDir;
  return settings;
}

// A ground slab, N trigger pickups on a grid on it, and a kinematic lighter that runs
// back and forth above them: the shape of a level with its pickups at rest.
struct Level {
  explicit Level(const std::filesystem::path& dataDir, std::int64_t statics) : world(BenchSettings(dataDir)) {
    engine::Object& ground = world.CreateObject("ground");
    ground.SetLayer(GROUND_LAYER);
    ground.node().SetPosition({0, -0.5f, 150});
    ground.AddComponent<engine::BoxCollider>().SetSize({300, 1, 300});
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(statics))));
    for (std::int64_t i = 0; i < statics; ++i) {
      engine::Object& pickup = world.CreateObject("pickup");
      pickup.SetLayer(PICKUP_LAYER);
      pickup.node().SetPosition({static_cast<float>(i % side) * 2 - 100, 0.5f, static_cast<float>(i / side) * 2});
      auto& sphere = pickup.AddComponent<engine::SphereCollider>();
      sphere.SetRadius(0.4f);
      sphere.SetIsTrigger(true);
    }
    engine::Object& lighter = world.CreateObject("lighter");
    lighter.node().SetPosition({0, 5, 0});
    lighter.AddComponent<engine::RigidBody>().SetIsKinematic(true);
    lighter.AddComponent<engine::SphereCollider>().SetIsTrigger(true);
    mover = &lighter.node();
    world.physics().Step(STEP);  // the statics enter the broadphase
    for (int i = 0; i < 4; ++i) MoveAndStep();  // the burst rebuild is behind us
  }
  void MoveAndStep() {
    z = z > 200 ? 0 : z + 0.2f;
    mover->SetPosition({0, 5, z});
    world.physics().Step(STEP);
  }
  engine::World world;
  engine::Node* mover = nullptr;
  float z = 0;
};

std::filesystem::path DataDir() {
  return std::filesystem::temp_directory_path() / ("ember-bench-physics-" + std::to_string(::getpid()));
}

void BM_StepWithRestingStatics(benchmark::State& state) {
  {
    Level level(DataDir(), state.range(0));
    for (auto _ : state) level.MoveAndStep();
  }
  std::filesystem::remove_all(DataDir());
}
BENCHMARK(BM_StepWithRestingStatics)->Arg(10)->Arg(1000)->Arg(10000);

void BM_GroundProbeAmongRestingStatics(benchmark::State& state) {
  {
    Level level(DataDir(), state.range(0));
    engine::PhysicsWorld& physics = level.world.physics();
    float x = 0;
    for (auto _ : state) {
      x = x > 50 ? -50 : x + 0.37f;
      auto hit = physics.Raycast({x, 3, 20}, {0, -1, 0}, 10, 1u << GROUND_LAYER);
      benchmark::DoNotOptimize(hit);
    }
  }
  std::filesystem::remove_all(DataDir());
}
BENCHMARK(BM_GroundProbeAmongRestingStatics)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
