#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/math.h"
#include "engine/png.h"
#include "engine/result.h"

namespace engine {

class World;
class GlRenderer;
class WindowEvents;

struct PlatformSettings {
  std::string title = "Ember Chef";
  // The window in points; portrait by default. It fits itself on smaller screens.
  int width = 540;
  int height = 960;
  // Anti-aliasing samples; the window opens without them where they are not offered, and on
  // a software renderer, where they would cost about a third of every frame.
  int multisample = 4;
  bool vsync = true;
  // A sound card when there is one (otherwise the world keeps its silent device).
  bool sound = true;
  // Whether SDL's offscreen video driver will do: it renders without a display. When false,
  // opening on a machine where that is all SDL has fails as if there were no display.
  bool allowOffscreen = false;
};

// The desktop backend of a world: a resizable window with an OpenGL ES 3.0 context, the
// renderer installed in the world, SDL events turned into pointer input, pause and quit, and
// sound through SDL. The world must outlive the platform; closing the platform takes the
// renderer out of the world and gives it back its silent sound device.
class DesktopPlatform {
 public:
  // Fails, with the reason, when no window can be opened (no display, no OpenGL ES 3.0).
  static Result<std::unique_ptr<DesktopPlatform>> Open(World& world, const PlatformSettings& settings);
  ~DesktopPlatform();
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;

  // Hands pending window events to the world (pointer, pause, quit) and sets its screen size
  // to the drawable's.
  void PumpEvents();
  // PumpEvents, one world frame of `seconds`, and the frame on the screen.
  void Step(float seconds);
  // As Step, and returns what the frame showed (drawn even while drawing is off).
  Image StepAndCapture(float seconds);
  // Frames at the display's rate with real frame times until the world quits. While the
  // application is paused no frames run; the window waits for its focus to come back.
  void Run();

  // Frames drawn or not: a run that only wants its last frame skips drawing the others.
  void SetDrawing(bool drawing);

  GlRenderer& renderer() { return *renderer_; }
  WindowEvents& events() { return *events_; }
  Vec2 drawableSize() const;
  // The video driver SDL uses ("x11", "wayland", "offscreen", ...).
  const std::string& videoDriver() const { return videoDriver_; }
  bool soundCard() const { return soundCard_; }

 private:
  struct Sdl;
  explicit DesktopPlatform(World& world);
  Result<void> Init(const PlatformSettings& settings);
  void OpenSound();
  void Present();
  void UpdateGeometry();

  World& world_;
  std::unique_ptr<Sdl> sdl_;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<WindowEvents> events_;
  std::string videoDriver_;
  bool soundCard_ = false;
  bool drawing_ = true;
  float displaySeconds_ = 1.0f / 60.0f;  // one refresh of the display
};

}  // namespace engine
