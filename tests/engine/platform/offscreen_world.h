/*
 * Builds a World on a fixture's assets and opens a DesktopPlatform on it, so that tests can step
 * frames and capture them as images. The constructor does all the setup and keeps the error text
 * of a failed open, so a test checks ok() before it uses platform(), Frames or Capture, which
 * dereference the platform. Each instance writes to its own data folder, which goes away with it.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/desktop/desktop_platform.h"
#include "engine/world.h"

namespace engine::test_support {

// A world on the fixture assets with the desktop backend on SDL's offscreen driver: no
// display or X server needed, and nothing shows on the screen.
class OffscreenWorld {
 public:
  static constexpr float FRAME = 1.0f / 60.0f;

  explicit OffscreenWorld(const char* fixture, int width = 540, int height = 960)
      : dataDir_(std::filesystem::temp_directory_path() /
                 ("ember-offscreen-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES "/") + fixture;
    settings.dataDir = dataDir_;
    world_ = std::make_unique<World>(settings);
    PlatformSettings platform;
    platform.width = width;
    platform.height = height;
    platform.allowOffscreen = true;
    platform.sound = false;
    platform.vsync = false;
    auto opened = DesktopPlatform::Open(*world_, platform);
    if (opened) {
      platform_ = std::move(opened).value();
    } else {
      error_ = opened.error();
    }
  }
  ~OffscreenWorld() {
    // The platform was opened on a reference to the world, so it goes first; the folder is removed
    // once neither can still write to it.
    platform_.reset();
    world_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
  }

  bool ok() const { return platform_ != nullptr; }
  const std::string& error() const { return error_; }
  World& world() { return *world_; }
  DesktopPlatform& platform() { return *platform_; }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) platform_->Step(FRAME);
  }
  Image Capture() { return platform_->StepAndCapture(FRAME); }

 private:
  static inline int count_ = 0;
  std::filesystem::path dataDir_;
  std::unique_ptr<World> world_;
  std::unique_ptr<DesktopPlatform> platform_;
  std::string error_;
};

}  // namespace engine::test_support
