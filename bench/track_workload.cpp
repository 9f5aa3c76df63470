// What does a frame of a plain runner track cost, with 84 pickups (L = 600) and with about
// 10,000 (L = 65,000), and how long does the track take to build?
//
// The track: a ground box (layer 10), a finish trigger (13) at the end, and pickups as 1x1x1
// static trigger boxes (12) at x = 0 from z = 10, gaps of 3 + 7 x rand while z < L - 10, each
// snapped onto the ground by a downward ray when it is created and adding the frame's delta to
// a counter in its per-frame hook. A runner trigger (11, kinematic) moves each physics step at
// 5 + 5 x clamp(z / L) units a second with a downward ground ray, and cooks a pickup by
// switching its collider off when their overlap begins. Fixed 1/60 s frames, one physics step
// each, until the runner reaches the finish. Reported: the mean and worst frame over the whole
// run, and the build (the objects made, then the first frame, which takes the statics in).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <time.h>

#include "../tests/support/temp_folder.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/world.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int GROUND_LAYER = 10;
constexpr int RUNNER_LAYER = 11;
constexpr int PICKUP_LAYER = 12;
constexpr int FINISH_LAYER = 13;

double counter = 0;  // what the pickups' per-frame hooks add to

// This thread's CPU time: on a shared machine a frame's wall time also holds the time the
// thread was not running.
double ThreadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct TrackPickup : engine::Component {
  void OnCreate() override {
    auto hit = world().physics().Raycast(node().position() + engine::Vec3{0, 5, 0}, {0, -1, 0}, 50,
                                         1u << GROUND_LAYER);
    if (hit) node().SetPosition(hit->point + engine::Vec3{0, 0.5f, 0});
  }
  void OnFrame() override { counter += world().time().deltaTime(); }
};

struct Runner : engine::Component {
  float length = 1;
  bool finished = false;
  int cooked = 0;
  void OnPhysicsStep() override {
    engine::Vec3 p = node().position();
    float speed = 5 + 5 * std::clamp(p.z / length, 0.0f, 1.0f);
    p.z += speed * world().time().fixedDeltaTime();
    if (auto ground = world().physics().Raycast(p, {0, -1, 0}, 10, 1u << GROUND_LAYER)) p.y = ground->point.y + 0.5f;
    node().SetPosition(p);
  }
  void OnTriggerBegin(engine::Component& other) override {
    if (other.object().layer() == PICKUP_LAYER) {
      other.SetEnabled(false);
      ++cooked;
    } else if (other.object().layer() == FINISH_LAYER) {
      finished = true;
    }
  }
};

void BM_TrackWorkload(benchmark::State& state) {
  const auto length = static_cast<float>(state.range(0));
  engine::Log::SetStderrLevel(engine::LogLevel::Warning);
  for (auto _ : state) {
    test_support::TempFolder dataDir{"emberchef-bench-track"};
    engine::WorldSettings settings;
    settings.assetsDir = dataDir.path();  // no build list, no physics.json
    settings.dataDir = dataDir.path();
    engine::World world(settings);
    world.time().SetFixedDeltaTime(FRAME);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0, 1);

    auto buildStart = std::chrono::steady_clock::now();
    engine::Object& ground = world.CreateObject("ground");
    ground.SetLayer(GROUND_LAYER);
    ground.node().SetPosition({0, -0.5f, length / 2});
    ground.AddComponent<engine::BoxCollider>().SetSize({8, 1, length + 20});
    engine::Object& finish = world.CreateObject("finish");
    finish.SetLayer(FINISH_LAYER);
    finish.node().SetPosition({0, 1, length});
    auto& finishBox = finish.AddComponent<engine::BoxCollider>();
    finishBox.SetSize({8, 2, 1});
    finishBox.SetIsTrigger(true);
    int pickups = 0;
    for (float z = 10; z < length - 10; z += 3 + 7 * unit(random), ++pickups) {
      engine::Object& pickup = world.CreateObject("pickup");
      pickup.SetLayer(PICKUP_LAYER);
      pickup.node().SetPosition({0, 0.5f, z});
      auto& box = pickup.AddComponent<engine::BoxCollider>();
      box.SetIsTrigger(true);
      pickup.AddComponent<TrackPickup>();
    }
    engine::Object& runnerObject = world.CreateObject("runner");
    runnerObject.SetLayer(RUNNER_LAYER);
    runnerObject.node().SetPosition({0, 0.5f, 0});
    runnerObject.AddComponent<engine::RigidBody>().SetIsKinematic(true);
    runnerObject.AddComponent<engine::BoxCollider>().SetIsTrigger(true);
    Runner& runner = runnerObject.AddComponent<Runner>();
    runner.length = length;
    world.Frame(FRAME);  // the statics enter the broadphase
    world.Frame(FRAME);  // and move to the resting tree
    double buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart).count();

    double total = 0;
    double worst = 0;
    double cpuTotal = 0;
    double cpuWorst = 0;
    std::int64_t frames = 0;
    const std::int64_t frameCap = static_cast<std::int64_t>(length / 5 / FRAME) + 600;
    while (!runner.finished && frames < frameCap) {
      // The CPU clock is a system call: read outside the wall-clock window.
      double cpuStart = ThreadCpuMicros();
      auto start = std::chrono::steady_clock::now();
      world.Frame(FRAME);
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      double cpu = ThreadCpuMicros() - cpuStart;
      cpuTotal += cpu;
      cpuWorst = std::max(cpuWorst, cpu);
      total += us;
      worst = std::max(worst, us);
      ++frames;
    }
    if (!runner.finished) state.SkipWithError("the runner did not reach the finish");
    state.SetIterationTime(total / 1e6);
    state.counters["pickups"] = pickups;
    state.counters["cooked"] = runner.cooked;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["mean_us"] = total / static_cast<double>(frames);
    state.counters["worst_us"] = worst;
    state.counters["cpu_mean_us"] = cpuTotal / static_cast<double>(frames);
    state.counters["cpu_worst_us"] = cpuWorst;
    state.counters["build_ms"] = buildMs;
  }
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_TrackWorkload)->Arg(600)->Arg(65000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
