#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/world.h"

namespace utility_testing {

// A headless world over the empty fixture with its data folder in a fresh temporary folder.
class HeadlessWorld {
 public:
  HeadlessWorld() : dataDir_(NewFolder()) {
    engine::WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    settings.dataDir = dataDir_;
    world_ = std::make_unique<engine::World>(settings);
  }
  ~HeadlessWorld() {
    world_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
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
  static std::filesystem::path NewFolder() {
    static std::atomic<int> counter{0};
    return std::filesystem::temp_directory_path() /
           ("emberchef-utility-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  }
  std::filesystem::path dataDir_;
  std::unique_ptr<engine::World> world_;
};

}  // namespace utility_testing
