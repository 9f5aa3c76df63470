#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clients/game_analytics.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/audio/audio_clip.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/physics/box_collider.h"
#include "engine/render/particle_effect.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "framework/spine_test_world.h"
#include "gameplay/game_manager.h"
#include "persistence/savefile_manager.h"
#include "utility/input_manager.h"

namespace gameplay_testing {

using spine_testing::SpineWorld;

// A headless world over tests/fixtures/gameplay: the probe controller and the pickup template.
class GameplayWorld : public SpineWorld {
 public:
  GameplayWorld() : SpineWorld(spine_testing::FixtureAssets("gameplay")) {}
};

// animators/Probe.json has every parameter the level components drive, and each trigger moves
// the animator to the state of the same name, so a test reads which trigger fired from
// currentStateName() after a frame.
inline engine::Animator& AddProbeAnimator(engine::Object& object) {
  auto controller = object.world().assets().Load<engine::AnimatorController>("Probe");
  if (!controller) throw std::runtime_error(controller.error());
  auto& animator = object.AddComponent<engine::Animator>();
  animator.SetController(std::move(controller).value());
  return animator;
}

inline std::shared_ptr<const engine::AudioClip> Clip(std::string name) {
  return engine::AudioClip::Synthesize(std::move(name), 8000, std::vector<float>(800, 0.1f));
}

// Writes down every progression event as "start World01 Level 1"; installed for its lifetime.
class RecordingAnalytics : public clients::GameAnalytics {
 public:
  std::vector<std::string> events;

  void Initialize(const Settings&) override { initialized = true; }
  bool isInitialized() const override { return initialized; }
  void AddProgressionEvent(clients::ProgressionStatus status, std::string_view progression01,
                           std::string_view progression02) override {
    events.push_back(std::string(clients::ToString(status)) + " " + std::string(progression01) + " " +
                     std::string(progression02));
  }

 private:
  bool initialized = true;
};

class AnalyticsRecorder {
 public:
  AnalyticsRecorder() : client(std::make_shared<RecordingAnalytics>()) { clients::GameAnalytics::SetInstance(client); }
  ~AnalyticsRecorder() { clients::GameAnalytics::SetInstance(nullptr); }
  AnalyticsRecorder(const AnalyticsRecorder&) = delete;
  AnalyticsRecorder& operator=(const AnalyticsRecorder&) = delete;

  std::vector<std::string>& events() { return client->events; }

 private:
  std::shared_ptr<RecordingAnalytics> client;
};

// A level's frame in code: the toolbox (with the gesture service), the main camera, and a
// GameManager with its screens, labels and clips. The manager chains its states from the first frame on.
struct LevelRig {
  explicit LevelRig(SpineWorld& world) : world(world) {
    com::bramblewick::utility::MoxTools& tools = spine_testing::MakeToolbox(*world);
    tools.inputManager = &tools.object().AddComponent<com::bramblewick::utility::InputManager>();
    savefiles = tools.savefileManager.get();

    engine::Object& cameraObject = world->CreateObject("Main Camera");
    cameraObject.SetTag(engine::Camera::MAIN_CAMERA_TAG);
    camera = &cameraObject.AddComponent<engine::Camera>();

    engine::Object& managerObject = world->CreateObject("GameManager");
    manager = &managerObject.AddComponent<GameManager>();
    manager->gameStartingUI = &AddProbeAnimator(world->CreateObject("StartScreen"));
    manager->gamePlayUI = &AddProbeAnimator(world->CreateObject("PlayScreen"));
    manager->gameSuccessUI = &AddProbeAnimator(world->CreateObject("SuccessScreen"));
    manager->gameFaildUI = &AddProbeAnimator(world->CreateObject("FailScreen"));
    manager->gameCustomUI = &AddProbeAnimator(world->CreateObject("TappingScreen"));
    manager->levelText = &world->CreateObject("LevelLabel").AddComponent<engine::UiLabel>();
    manager->chefFeedbackText = &world->CreateObject("VerdictLabel").AddComponent<engine::UiLabel>();
    manager->gameOverEffect = &world->CreateObject("Confetti").AddComponent<engine::ParticleEffect>();
    manager->gameOverEffect->playOnCreation = false;
    manager->gameWinAudioClip = Clip("win");
    manager->gameLoseFailAudioClip = Clip("lose");
  }

  // NONE, GAME_DATA_LOADED, GAME_INITIALIZED: one frame each.
  void RunToStartScreen() { world.Frames(3); }

  static bool Shown(const engine::Ref<engine::Animator>& screen) { return !screen->GetBool(ConstantManager::HIDE); }

  SpineWorld& world;
  com::bramblewick::utility::SavefileManager* savefiles = nullptr;
  GameManager* manager = nullptr;
  engine::Camera* camera = nullptr;
};

// A ground slab on the ground layer whose top lies at `topY`, under x in [-10, 10] and z in
// [zFrom, zTo].
inline engine::Object& Ground(engine::World& world, float topY, float zFrom, float zTo) {
  engine::Object& ground = world.CreateObject("Ground");
  ground.SetLayer(ConstantManager::GROUND_LAYER);
  ground.node().SetPosition({0, topY - 0.5f, (zFrom + zTo) / 2});
  ground.AddComponent<engine::BoxCollider>().SetSize({20, 1, zTo - zFrom});
  return ground;
}

// Ground probes go through the physics engine, whose hit points are exact to about 1e-4.
inline ::testing::AssertionResult Near(engine::Vec3 got, engine::Vec3 want, float tolerance = 1e-3f) {
  const bool close = std::abs(got.x - want.x) <= tolerance && std::abs(got.y - want.y) <= tolerance &&
                     std::abs(got.z - want.z) <= tolerance;
  if (close) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

}  // namespace gameplay_testing
