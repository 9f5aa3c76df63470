// What does one headless frame of a level in play cost, with 100 pickups on the track and with
// 10,000 (a long generated track)? Aim: under 20 us with 100.
//
// The first level is booted as a player would reach it; its track is then lengthened (ground,
// finish line and finish area moved out) and filled with copies of the level's own pickup
// template, 6 units apart like the level's tightest gaps, until the count is reached. Play is
// started with the flame out, the enemies are taken off, and the lighter runs laps over the
// first 100 units, so every frame has it moving, probing the ground and passing pickups.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/level_session.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/random.h"
#include "framework/constant_manager.h"
#include "gameplay/pickups_controller.h"
#include "gameplay/pickups_item.h"
#include "gameplay/player_controller.h"

namespace {

constexpr float PICKUP_GAP = 6.0f;
constexpr float LAP_LENGTH = 100.0f;

// Lengthens the track so that `count` pickups fit and fills it up to that count.
void FillTrack(engine::World& world, int count) {
  auto& controller = *world.FindComponent<PickupsController>();
  auto& lighter = *world.FindComponent<PlayerController>();
  std::vector<PickupsItem*> placed = world.FindComponents<PickupsItem>();
  float z = controller.nextPickupZ();
  const float trackEnd = z + PICKUP_GAP * static_cast<float>(count - static_cast<int>(placed.size())) + 20.0f;

  engine::Object& ground = world.CreateObject("Long ground");
  ground.SetLayer(ConstantManager::GROUND_LAYER);
  ground.node().SetPosition({0, -0.5f, trackEnd / 2});
  ground.AddComponent<engine::BoxCollider>().SetSize({8, 1, trackEnd + 20});
  lighter.finishLine->node().SetPosition({0, 0, trackEnd});
  for (engine::Collider* collider : world.FindComponents<engine::Collider>()) {
    engine::Object& object = collider->object();
    if (object.layer() == ConstantManager::DESTINATION_LAYER) object.node().SetPosition({0, 1.5f, trackEnd});
    if (object.layer() == ConstantManager::ENEMY_LAYER) object.SetActive(false);
  }

  for (int i = static_cast<int>(placed.size()); i < count; ++i, z += PICKUP_GAP) {
    engine::Object* copy = world.Instantiate(*controller.pickupPrefab, &controller.node());
    copy->node().SetLocalPosition({0, 0, z});
    copy->GetComponent<PickupsItem>()->Initialize(engine::Random::Range(0, static_cast<int>(PickupsType::last_index)));
  }
}

void BM_LevelFrameInPlay(benchmark::State& state) {
  const int pickups = static_cast<int>(state.range(0));
  bench_support::LevelSession session;
  engine::World& world = session.world();
  FillTrack(world, pickups);

  // The first touch starts play; the finger is lifted at once, so bombs stay harmless.
  const engine::Vec2 centre = world.screenSize() * 0.5f;
  world.input().ReportPress(centre);
  world.Frame(bench_support::FRAME_SECONDS);
  world.input().ReportRelease(centre);
  for (int i = 0; i < 10; ++i) world.Frame(bench_support::FRAME_SECONDS);
  auto& lighter = *world.FindComponent<PlayerController>();
  engine::Node& lighterNode = lighter.node();

  for (auto _ : state) {
    world.Frame(bench_support::FRAME_SECONDS);
    if (lighterNode.position().z > LAP_LENGTH) lighterNode.SetPosition({0, lighterNode.position().y, 0});
  }

  const auto& manager = *world.FindComponent<GameManager>();
  if (manager.gameState != GameState::GAME_PLAY_STARTED) state.SkipWithError("play ended during the benchmark");
  state.counters["pickups"] = static_cast<double>(world.FindComponents<PickupsItem>().size());
  state.counters["objects"] = static_cast<double>(world.objects().size());
  state.counters["colliders"] = world.physics().colliderCount();
}
BENCHMARK(BM_LevelFrameInPlay)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// How long does setting up 10,000 pickups take in a level that is already running (the copies
// made, placed and given their kind, then the next frame that starts them)?
void BM_SetUpPickupsInRunningLevel(benchmark::State& state) {
  for (auto _ : state) {
    bench_support::LevelSession session;
    engine::World& world = session.world();
    auto start = std::chrono::steady_clock::now();
    FillTrack(world, static_cast<int>(state.range(0)));
    world.Frame(bench_support::FRAME_SECONDS);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["pickups"] = static_cast<double>(world.FindComponents<PickupsItem>().size());
  }
}
BENCHMARK(BM_SetUpPickupsInRunningLevel)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// How long does tearing down a level with 10,000 pickups take (every behaviour disabled, so
// unsubscribed from the manager's events, then every object destroyed)?
void BM_TearDownPickupsInRunningLevel(benchmark::State& state) {
  for (auto _ : state) {
    bench_support::LevelSession session;
    FillTrack(session.world(), static_cast<int>(state.range(0)));
    session.world().Frame(bench_support::FRAME_SECONDS);
    auto start = std::chrono::steady_clock::now();
    session.Close();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_TearDownPickupsInRunningLevel)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
