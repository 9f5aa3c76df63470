#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <stdexcept>
#include <string_view>
#include <typeinfo>

#include "engine/animation/animator.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/random.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_system.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "framework/mox_tools.h"
#include "framework/spine_test_world.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/pickups_controller.h"
#include "gameplay/pickups_item.h"
#include "gameplay/player_controller.h"
#include "persistence/savefile_manager.h"

namespace app_testing {

// The whole game headless on the real assets: a fresh data folder, a fixed seed, frames of
// one physics step each, and the pointer driven by the test.
class GameSession {
 public:
  static constexpr float FRAME = 0.02f;
  static constexpr std::uint64_t SEED = 20240611;
  // Boot scene (2.5 s) and the fade in front of the level, with room to spare.
  static constexpr float BOOT_SECONDS = 5.0f;
  // The longest track at the start speed, with room to spare.
  static constexpr float RUN_SECONDS = 60.0f;

  explicit GameSession(std::filesystem::path assets = EMBER_ASSETS_DIR) : world_(assets), assets_(assets) {
    engine::Random::Seed(SEED);
  }

  engine::World& world() { return *world_; }
  const std::filesystem::path& dataDir() const { return world_.dataDir(); }

  void Boot() { world_->Start(); }
  // Ends this run and boots the next on the same data folder, as the player's next launch.
  void Relaunch() {
    down_ = false;
    world_.Reopen(assets_);
    engine::Random::Seed(SEED);
    Boot();
  }

  void Frames(int count = 1) {
    for (int i = 0; i < count; ++i) world_->Frame(FRAME);
  }
  // Steps frames until `done` holds; fails after `seconds` of game time.
  ::testing::AssertionResult RunUntil(const std::function<bool()>& done, float seconds, std::string_view what) {
    const float until = world_->time().time() + seconds;
    while (!done()) {
      if (world_->time().time() > until) {
        return ::testing::AssertionFailure() << "no " << what << " within " << seconds << " s of game time (scene \""
                                             << world_->activeScene().name << "\")";
      }
      Frames();
    }
    return ::testing::AssertionSuccess();
  }
  // Until the level scene `scene` waits for the first touch.
  ::testing::AssertionResult RunToStartScreen(std::string_view scene) {
    return RunUntil(
        [&] {
          const GameManager* manager = world_->FindComponent<GameManager>();
          return world_->activeScene().name == scene && manager != nullptr &&
                 manager->gameState == GameState::GAME_INITIALIZED;
        },
        BOOT_SECONDS, std::string("start screen of ") + std::string(scene));
  }
  ::testing::AssertionResult RunToEndOfPlay() {
    return RunUntil([&] { return manager().gameState == GameState::GAME_PLAY_ENDED; }, RUN_SECONDS, "end of play");
  }

  // The level scene's parts. Only valid while a level scene is loaded.
  GameManager& manager() { return Find<GameManager>(); }
  PlayerController& lighter() { return Find<PlayerController>(); }
  FinishingManager& finishing() { return Find<FinishingManager>(); }
  PickupsController& pickups() { return Find<PickupsController>(); }

  // The pointer, reported before the next frame.
    void Press(engine::Vec2 at) {
    world_->input().ReportPress(at);
    at_ = at;
    down_ = true;
  }
  void Press() { Press(Spot()); }
  void Release() {
    world_->input().ReportRelease(at_);
    down_ = false;
  }
  bool down() const { return down_; }
  // Down one frame, up the next.
  void Tap() {
    Press();
    Frames();
    Release();
    Frames();
  }

  // A live button that calls `method`, pressed and released over its centre as a finger
  // would, once one is shown (the failure screen waits out the explosion); fails when none
  // shows within a few seconds or something else takes the press at every one's centre.
  ::testing::AssertionResult ClickButton(std::string_view method) {
    const auto calls = [method](const engine::UiButton& button) {
      const auto& onClick = button.onClick();
      return std::any_of(onClick.begin(), onClick.end(), [&](const engine::MethodCall& c) { return c.method == method; });
    };
    const auto anyShown = [&] {
      for (engine::UiButton* button : world_->FindComponents<engine::UiButton>()) {
        if (calls(*button)) return true;
      }
      return false;
    };
    if (auto shown = RunUntil(anyShown, 5.0f, std::string("live button calling ") + std::string(method)); !shown) {
      return shown;
    }
    std::string covered;
    for (engine::UiButton* button : world_->FindComponents<engine::UiButton>()) {
      if (!calls(*button)) continue;
      const engine::Vec2 centre = button->ScreenRect().center();
      engine::UiElement* topmost = world_->ui().TopmostAt(centre);
      if (topmost == nullptr || topmost->object().GetComponentInParent<engine::UiButton>() != button) {
        covered += " \"" + button->object().name() + "\"";
        continue;
      }
      Press(centre);
      Frames();
      Release();
      Frames();
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "every " << method << " button is covered at its centre:" << covered;
  }

  // Plays the waiting level to its success screen: enemies cleared, the flame out after the
  // first touch (bombs are harmless then), `taps` taps in the chef's three seconds.
  ::testing::AssertionResult CompleteLevel(int taps) {
    ClearEnemies();
    Press();
    Frames();
    Release();
    if (auto ended = RunToEndOfPlay(); !ended) return ended;
    if (!manager().gameplayData->isGameoverSuccess) return ::testing::AssertionFailure() << "play ended in failure";
    if (auto tapping = RunUntil([&] { return finishing().isTapping(); }, 2.0f, "tapping"); !tapping) return tapping;
    for (int i = 0; i < taps; ++i) Tap();
    return RunUntil([&] { return Shown(manager().gameSuccessUI); }, 10.0f, "success screen");
  }

  // A pickup of `kind` put on the track by hand at `z`, as the placement would.
  PickupsItem& PlacePickup(PickupsType kind, float z) {
    PickupsController& controller = pickups();
    engine::Object* copy = world_->Instantiate(*controller.pickupPrefab, &controller.node());
    copy->node().SetLocalPosition({0, 0, z});
    auto& item = *copy->GetComponent<PickupsItem>();
    item.Initialize(static_cast<std::int32_t>(kind));
    return item;
  }
  // Takes the level's own enemies off the track, so that a road does not depend on where
  // the level design puts them.
  void ClearEnemies() {
    for (engine::Collider* collider : world_->FindComponents<engine::Collider>()) {
      if (collider->object().layer() == ConstantManager::ENEMY_LAYER) collider->object().SetActive(false);
    }
  }

  std::shared_ptr<GameplayData> Stored() {
    return com::bramblewick::utility::MoxTools::Instance->savefileManager->LoadGameData();
  }
  static bool Shown(const engine::Ref<engine::Animator>& screen) { return !screen->GetBool(ConstantManager::HIDE); }

 private:
  template <class T>
  T& Find() {
    T* found = world_->FindComponent<T>();
    if (found == nullptr) throw std::runtime_error("no live " + std::string(typeid(T).name()) + " in the scene");
    return *found;
  }
  // A spot on the screen that presses no button.
  engine::Vec2 Spot() { return {world_->screenSize().x * 0.5f, world_->screenSize().y * 0.45f}; }

  spine_testing::SpineWorld world_;
  std::filesystem::path assets_;
  engine::Vec2 at_{};
  bool down_ = false;
};

inline ::testing::AssertionResult Near(engine::Vec3 got, engine::Vec3 want, float tolerance = 1e-3f) {
  if (std::abs(got.x - want.x) <= tolerance && std::abs(got.y - want.y) <= tolerance &&
      std::abs(got.z - want.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

}  // namespace app_testing
