#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/world.h"
#include "framework/mox_manager.h"
#include "framework/mox_tools.h"
#include "persistence/savefile_manager.h"
#include "support/temp_folder.h"
#include "utility/function_manager.h"
#include "utility/scene_manager.h"

namespace spine_testing {

// The class-wide events and the toolbox instance are process-wide; every test starts and ends
// with them empty.
inline void ResetClassWideState() {
  MoxManager::OnAddMoxBehaviour.Clear();
  MoxManager::OnSelfDistributionAction.Clear();
  MoxManager::OnChangeGameState.Clear();
  MoxManager::OnNone.Clear();
  MoxManager::OnGameDataLoad.Clear();
  MoxManager::OnGameInitialize.Clear();
  MoxManager::OnGameStart.Clear();
  MoxManager::OnGameOver.Clear();
  MoxManager::OnCompleteTask.Clear();
  MoxManager::OnIncompleteTask.Clear();
  MoxManager::OnTap.Clear();
  MoxManager::OnDrag.Clear();
  MoxManager::OnSwip.Clear();
  com::bramblewick::utility::MoxTools::Instance = nullptr;
}

inline std::filesystem::path FixtureAssets(const std::string& name) {
  return std::filesystem::path(EMBER_TEST_FIXTURES) / name;
}

// A toolbox made in code with the services the managers use (no fade animator: a scene
// loader without one logs and sets no trigger). It becomes MoxTools::Instance.
inline com::bramblewick::utility::MoxTools& MakeToolbox(engine::World& world) {
  using namespace com::bramblewick::utility;
  engine::Object& object = world.CreateObject("MoxTools");
  MoxTools& tools = object.AddComponent<MoxTools>();
  tools.savefileManager = &object.AddComponent<SavefileManager>();
  tools.functionManager = &object.AddComponent<FunctionManager>();
  tools.sceneManager = &object.AddComponent<SceneManager>();
  return tools;
}

// A headless world over a fixture assets folder (or the game's own assets) with its data folder
// in a fresh temporary folder, and the class-wide state reset around it.
class SpineWorld {
 public:
  explicit SpineWorld(std::filesystem::path assetsDir = FixtureAssets("empty")) {
    ResetClassWideState();
    Open(std::move(assetsDir));
  }
  ~SpineWorld() {
    world_.reset();
    ResetClassWideState();
  }
  SpineWorld(const SpineWorld&) = delete;
  SpineWorld& operator=(const SpineWorld&) = delete;

  engine::World& operator*() { return *world_; }
  engine::World* operator->() { return world_.get(); }
  const std::filesystem::path& dataDir() const { return dataDir_.path(); }

  // Ends this world and starts another on the same data folder, as the next run would.
  void Reopen(std::filesystem::path assetsDir) {
    world_.reset();
    ResetClassWideState();
    Open(std::move(assetsDir));
  }

  void Frames(int count, float dt = 0.02f) {
    for (int i = 0; i < count; ++i) world_->Frame(dt);
  }
  // Steps frames of `dt` until the game clock has reached `seconds`.
  void RunUntil(float seconds, float dt = 0.01f) {
    while (world_->time().time() < seconds - 1e-4f) world_->Frame(dt);
  }

 private:
  void Open(std::filesystem::path assetsDir) {
    engine::WorldSettings settings;
    settings.assetsDir = std::move(assetsDir);
    settings.dataDir = dataDir_.path();
    world_ = std::make_unique<engine::World>(settings);
  }
  test_support::TempFolder dataDir_{"emberchef-spine"};  // outlives the world
  std::unique_ptr<engine::World> world_;
};

}  // namespace spine_testing
