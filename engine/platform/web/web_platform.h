#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/math.h"
#include "engine/platform/render_scale.h"
#include "engine/result.h"

namespace engine {

class World;
class GlRenderer;
class WindowEvents;

struct WebPlatformSettings {
  // The page's canvas, as a CSS selector.
  std::string canvas = "#canvas";
  // Web Audio, sounding from the page's first activation (browsers refuse sound before one).
  bool sound = true;
};

// The browser backend of a world: a WebGL 2 context on the page's canvas at the device's pixel
// ratio or less (RenderScale holds the display's frame rate), the GL renderer installed in the world, touch and mouse turned into the pointer by
// the same rules as the desktop window, pause while the page is hidden or left, sound through
// Web Audio, frames on the browser's animation frame with the real elapsed time, and the data
// folder on IndexedDB, written back after every commit of the store. The world must outlive
// the platform.
class WebPlatform {
 public:
  // Where the data folder lives in the page's file system. The page's script loads it from
  // IndexedDB before main runs, so the store opens with what was saved.
  static std::filesystem::path DataFolder();
  // Where the page's data file puts the game's assets.
  static std::filesystem::path AssetsFolder();

  // Fails, with the reason, when the canvas has no WebGL 2.
  static Result<std::unique_ptr<WebPlatform>> Open(World& world, const WebPlatformSettings& settings);
  ~WebPlatform();
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  // Runs a world frame on every animation frame of the browser from now on, and returns at
  // once. `beforeFrame`, when given, is called before each frame (the built-in player's
  // decisions). While the page is hidden no frames run. The page is told of the first frame
  // drawn (it takes its loading screen away then).
  void Run(std::function<void()> beforeFrame = {});

  // For scripted runs (the built-in player): every animation frame runs `frames` frames of
  // `seconds` each instead of one of the real elapsed time, and draws only the last.
  void SetFixedStep(float seconds, int frames);

  // One animation frame of the loop: `nowMs` is its timestamp.
  void Tick(double nowMs);

  WindowEvents& events() { return *events_; }

 private:
  explicit WebPlatform(World& world);
  Result<void> Init(const WebPlatformSettings& settings);
  void InstallInputHandlers();
  void UpdateGeometry();
  void PauseChanged();
  void Frame(float seconds);
  void SyncDataFolderIfCommitted();

  World& world_;
  std::string canvas_;
  std::intptr_t context_ = 0;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<WindowEvents> events_;
  std::function<void()> beforeFrame_;
  double lastFrameMs_ = -1;
  float fixedSeconds_ = 0;  // 0: real elapsed time
  int fixedFrames_ = 1;
  bool firstFrameShown_ = false;
  bool geometryChanged_ = true;
  Vec2 bufferSize_{1, 1};  // the canvas's drawing buffer, pixels
  RenderScale renderScale_{1.0f};  // the buffer's pixels per CSS pixel
  std::uint64_t syncedCommits_ = 0;
};

}  // namespace engine
