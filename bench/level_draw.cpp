// What does a drawn frame of each real level cost on the software renderer, at the level's
// start and over its whole run? The aim is a 95th percentile under 14 ms (60 frames a second
// with room for the rest of the frame) at 540 x 960 on llvmpipe.
//
// The real game in the window backend on SDL's offscreen driver: booted into Level1 (the boot
// scene drawn, as the game draws it), then the level asked for is loaded as the game loads it.
// Each frame is timed from its events to the end of its drawing (Step, then glFinish so the
// rasterizer's threads are done with it).
// "start" is the start screen's last second and the first two seconds of play; "run" is every
// frame from the first touch to the end screen: the lighter's run, the flame lit near food and
// put out near bombs, and the chef scene tapped as fast as frames allow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/temp_folder.h"
#include "engine/animation/animator.h"
#include "engine/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/desktop/desktop_platform.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/random.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "framework/game_state.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/pickups_item.h"
#include "gameplay/pickups_type.h"
#include "gameplay/player_controller.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr double BUDGET_MS = 1000.0 / 60.0;
constexpr int START_SCREEN_FRAMES = 60;
constexpr int START_PLAY_FRAMES = 120;
// Far more than the longest level with its chef scene and end screen (about 40 s).
constexpr int RUN_FRAME_LIMIT = 60 * 90;
constexpr int BOOT_FRAME_LIMIT = 900;
// How far ahead of the lighter (units) the player looks before lighting or lifting the flame.
constexpr float LOOKAHEAD = 1.2f;

struct Percentiles {
  double median = 0, p95 = 0, overBudget = 0, worst = 0;
};

Percentiles Summarise(std::vector<double> ms) {
  Percentiles out;
  if (ms.empty()) return out;
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))]; };
  out.median = at(0.5);
  out.p95 = at(0.95);
  out.worst = ms.back();
  out.overBudget = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double t) { return t > BUDGET_MS; })) /
                   static_cast<double>(ms.size());
  return out;
}

// The real game with its window on the offscreen driver, on fresh progress.
class DrawnGame {
 public:
  DrawnGame() {
    engine::Log::SetStderrLevel(engine::LogLevel::Warning);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    engine::Random::Seed(1);
    engine::WorldSettings settings;
    settings.assetsDir = EMBER_ASSETS_DIR;
    settings.dataDir = dataDir_.path();
    world_ = std::make_unique<engine::World>(settings);
    engine::PlatformSettings platformSettings;
    platformSettings.allowOffscreen = true;
    platformSettings.sound = false;
    platformSettings.vsync = false;
    auto opened = engine::DesktopPlatform::Open(*world_, platformSettings);
    if (opened) {
      platform_ = std::move(opened).value();
    } else {
      error_ = opened.error();
    }
    if (platform_) world_->Start();
  }
  ~DrawnGame() {
    platform_.reset();
    world_.reset();
  }
  DrawnGame(const DrawnGame&) = delete;
  DrawnGame& operator=(const DrawnGame&) = delete;

  const std::string& error() const { return error_; }
  bool ok() const { return platform_ != nullptr; }
  engine::World& world() { return *world_; }
  engine::GlRenderer& renderer() { return platform_->renderer(); }

  // Runs frames until the level's start screen waits for its first touch with the fade gone:
  // the boot scene's drawn and timed, as the game draws them (its splash readies the levels'
  // drawing meanwhile), the level's undrawn.
  // The measured level's first frame after its load (its components start in it) is drawn too.
  bool ToStartScreen(int buildIndex, int measured) {
    for (int i = 0; i < BOOT_FRAME_LIMIT && !AtStartScreen(buildIndex); ++i) {
      const int scene = world_->activeScene().buildIndex;
      const bool boot = scene == 0;
      const bool firstAfterLoad = scene == measured && afterLoadMs_ < 0;
      platform_->SetDrawing(boot || firstAfterLoad);
      if (boot) {
        bootFrames_.push_back(FinishedFrame());
      } else if (firstAfterLoad) {
        afterLoadMs_ = FinishedFrame();
      } else {
        platform_->Step(FRAME);
      }
    }
    platform_->SetDrawing(false);
    // The fade's last frames: the screen as the player first sees it.
    for (int i = 0; i < 60; ++i) platform_->Step(FRAME);
    platform_->SetDrawing(true);
    return AtStartScreen(buildIndex);
  }
  // The measured level's first drawn frame, right after its load, in the fade (ms).
  double afterLoadMs() const { return afterLoadMs_; }
  // The boot scene's drawn frames (ms), its first (the process's first drawn frame) included;
  // the last is the one at whose end the first level is loaded.
  const std::vector<double>& bootFrames() const { return bootFrames_; }
  // Whether the renderer was still readying when the first level loaded.
  bool preparingAtLevel() const { return preparingAtLevel_; }

  // One drawn frame; its milliseconds from the events to the end of the drawing.
  double TimedFrame() {
    const double ms = FinishedFrame();
    const auto& stats = platform_->renderer().lastFrame();
    maxMeshes_ = std::max(maxMeshes_, stats.meshes);
    maxTriangles_ = std::max(maxTriangles_, stats.triangles);
    maxDraws_ = std::max(maxDraws_, stats.drawCalls);
    return ms;
  }
  int maxMeshes() const { return maxMeshes_; }
  int maxTriangles() const { return maxTriangles_; }
  int maxDraws() const { return maxDraws_; }

  GameManager* manager() { return world_->FindComponent<GameManager>(); }

 private:
  // A frame and the rasterizer's work on it (so that none is left queued for the next).
  double FinishedFrame() {
    const auto start = std::chrono::steady_clock::now();
    platform_->Step(FRAME);
    platform_->renderer().Finish();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    if (world_->activeScene().buildIndex != 0 && !bootEnded_) {
      bootEnded_ = true;
      preparingAtLevel_ = platform_->renderer().preparing();
    }
    return spent.count();
  }

  bool AtStartScreen(int buildIndex) {
    GameManager* m = manager();
    return world_->activeScene().buildIndex == buildIndex && m != nullptr &&
           m->gameState == GameState::GAME_INITIALIZED;
  }

  test_support::TempFolder dataDir_{"emberchef-bench-draw"};  // outlives the world
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<engine::DesktopPlatform> platform_;
  std::string error_;
  int maxMeshes_ = 0, maxTriangles_ = 0, maxDraws_ = 0;
  std::vector<double> bootFrames_;
  bool bootEnded_ = false;
  bool preparingAtLevel_ = false;
  double afterLoadMs_ = -1;
};

// A player as the built-in one plays: the flame lit while food or a sensor is about to meet the
// lighter and no bomb is, taps as fast as frames allow once the chef counts.
class Player {
 public:
  explicit Player(engine::World& world) : world_(world) {
    lighter_ = engine::Ref<PlayerController>(world.FindComponent<PlayerController>());
    finishing_ = engine::Ref<FinishingManager>(world.FindComponent<FinishingManager>());
    for (PickupsItem* item : world.FindComponents<PickupsItem>()) {
      if (auto* collider = item->GetComponent<engine::Collider>()) {
        things_.push_back({IsBomb(item->currentPickupsIndex()), engine::Ref<engine::Collider>(collider)});
      }
    }
    for (engine::Collider* collider : world.FindComponents<engine::Collider>()) {
      if (collider->object().layer() == ConstantManager::SENSOR) {
        things_.push_back({false, engine::Ref<engine::Collider>(collider)});
      }
    }
  }

  void Touch() { Press(); }

  // Sets the finger for the coming frame.
  void Decide() {
    const FinishingManager* finishing = finishing_.get();
    if (finishing != nullptr && finishing->isTapping()) {
      if (down_) {
        Lift();
      } else {
        Press();
      }
      return;
    }
    const PlayerController* lighter = lighter_.get();
    if (lighter == nullptr) return;
    const float z = lighter->node().position().z;
    bool bomb = false, wanted = false;
    for (const Thing& thing : things_) {
      const engine::Collider* collider = thing.collider.get();
      if (collider == nullptr || !collider->isActiveAndEnabled()) continue;
      const float gap = collider->node().position().z - z;
      if (gap < -LOOKAHEAD || gap > LOOKAHEAD * 1.5f) continue;
      (thing.bomb ? bomb : wanted) = true;
    }
    if (wanted && !bomb) {
      Press();
    } else {
      Lift();
    }
  }
  void Lift() {
    if (down_) world_.input().ReportRelease(Spot());
    down_ = false;
  }

 private:
  struct Thing {
    bool bomb;
    engine::Ref<engine::Collider> collider;
  };
  engine::Vec2 Spot() const { return {world_.screenSize().x * 0.5f, world_.screenSize().y * 0.4f}; }
  void Press() {
    if (!down_) world_.input().ReportPress(Spot());
    down_ = true;
  }

  engine::World& world_;
  engine::Ref<PlayerController> lighter_;
  engine::Ref<FinishingManager> finishing_;
  std::vector<Thing> things_;
  bool down_ = false;
};

bool EndScreenShown(GameManager& manager) {
  for (const engine::Ref<engine::Animator>* screen : {&manager.gameSuccessUI, &manager.gameFaildUI}) {
    if (*screen && !(*screen)->GetBool(ConstantManager::HIDE)) return true;
  }
  return false;
}

void Report(benchmark::State& state, const char* part, const Percentiles& p) {
  const std::string name(part);
  state.counters[name + "_p50_ms"] = p.median;
  state.counters[name + "_p95_ms"] = p.p95;
  state.counters[name + "_over_pct"] = p.overBudget * 100.0;
  state.counters[name + "_worst_ms"] = p.worst;
}

// arg: the level's build index (1 is Level1).
void BM_LevelDrawnFrames(benchmark::State& state) {
  const int buildIndex = static_cast<int>(state.range(0));
  for (auto _ : state) {
    DrawnGame game;
    if (!game.ok()) {
      state.SkipWithError(game.error().c_str());
      return;
    }
    if (!game.ToStartScreen(1, buildIndex)) {
      state.SkipWithError("the game did not reach Level1's start screen");
      return;
    }
    if (buildIndex != 1) {
      game.world().LoadScene(buildIndex);
      if (!game.ToStartScreen(buildIndex, buildIndex)) {
        state.SkipWithError("the level asked for did not reach its start screen");
        return;
      }
    }
    state.SetLabel(game.world().activeScene().name);

    std::vector<double> start, run;
    for (int i = 0; i < START_SCREEN_FRAMES; ++i) start.push_back(game.TimedFrame());
    Player player(game.world());
    player.Touch();
    bool ended = false;
    for (int i = 0; i < RUN_FRAME_LIMIT && !ended; ++i) {
      const double ms = game.TimedFrame();
      run.push_back(ms);
      if (i < START_PLAY_FRAMES) start.push_back(ms);
      GameManager* manager = game.manager();
      ended = manager == nullptr || EndScreenShown(*manager);
      player.Decide();
    }
    player.Lift();
    if (!ended) state.SkipWithError("the level did not reach its end screen");
    GameManager* manager = game.manager();
    state.counters["success"] = manager != nullptr && manager->gameplayData->isGameoverSuccess ? 1 : 0;
    state.counters["frames"] = static_cast<double>(run.size());
    // The level's first drawn frame: what the renderer had not met before (meshes, textures,
    // the driver's shader variants) is made in it.
    state.counters["first_ms"] = start.empty() ? 0.0 : start.front();
    // The splash while it readies the levels: its frames after its own first one, and whether
    // the readying was done by the time the first level loaded.
    const std::vector<double>& boot = game.bootFrames();
    state.counters["boot_first_ms"] = boot.empty() ? 0.0 : boot.front();
    const Percentiles splash = Summarise(boot.size() > 1 ? std::vector<double>(boot.begin() + 1, boot.end()) : boot);
    state.counters["boot_p50_ms"] = splash.median;
    state.counters["boot_worst_ms"] = splash.worst;
    state.counters["boot_over_pct"] = splash.overBudget * 100.0;
    state.counters["boot_frames"] = static_cast<double>(boot.size());
    state.counters["readied_before_level"] = game.preparingAtLevel() ? 0 : 1;
    // Level1's load, at the end of the boot scene's last frame; the measured level's first
    // drawn frame, under the fade right after its load, which starts its components (the
    // level's first frame in the game; "first" is its first at the start screen).
    state.counters["load_frame_ms"] = boot.empty() ? 0.0 : boot.back();
    state.counters["after_load_ms"] = game.afterLoadMs();
    state.counters["meshes"] = game.maxMeshes();
    state.counters["triangles"] = game.maxTriangles();
    state.counters["draws"] = game.maxDraws();
    Report(state, "start", Summarise(start));
    Report(state, "run", Summarise(run));
  }
}
BENCHMARK(BM_LevelDrawnFrames)->DenseRange(1, 5)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
