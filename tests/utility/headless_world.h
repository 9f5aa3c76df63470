#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/world.h"
#include "support/temp_folder.h"

namespace utility_testing {

// A headless world over the empty fixture with its data folder in a fresh temporary folder.
class HeadlessWorld {
 public:
  HeadlessWorld() {
    engine::WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    settings.dataDir = dataDir_.path();
    world_ = std::make_unique<engine::World>(settings);
  }
  HeadlessWorld(const HeadlessWorld&) = delete;
  HeadlessWorld& operator=(const HeadlessWorld&) = delete;

  engine::World& operator*() { return *world_; }
  engine::World* operator->() { return world_.get(); }

  // Steps whole frames of `dt` real seconds.
  void Frames(int count, float dt) {
    for (int i = 0; i < count; ++i) world_->Frame(dt);
  }

 private:
  test_support::TempFolder dataDir_{"emberchef-utility"};  // outlives the world
  std::unique_ptr<engine::World> world_;
};

}  // namespace utility_testing
