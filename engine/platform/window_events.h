#pragma once

#include <cstdint>

#include "engine/math.h"

namespace engine {

class World;

// Turns what a window reports into the engine's terms: the primary pointer (left mouse button
// or the first finger, whichever went down first, until it lifts), pause and resume when the
// window loses focus or is minimised and gets them back, and quit. Window positions are in
// the window's points with y down; the engine's screen is drawable pixels with y up.
class WindowEvents {
 public:
  explicit WindowEvents(World& world) : world_(world) {}

  // The window's size in points and its drawable's in pixels (larger on high-DPI screens).
  void SetGeometry(Vec2 windowPoints, Vec2 drawablePixels);

  void MouseButton(bool pressed, Vec2 windowPoint);
  void MouseMove(Vec2 windowPoint);
  // Finger positions are 0-1 across the window, y down.
  void FingerDown(std::int64_t finger, Vec2 normalized);
  void FingerUp(std::int64_t finger, Vec2 normalized);
  void FingerMove(std::int64_t finger, Vec2 normalized);

  void FocusChanged(bool focused);
  void MinimizedChanged(bool minimized);
  void QuitRequested();

  // Paused: the window has no focus or is minimised.
  bool paused() const { return !focused_ || minimized_; }
  Vec2 ToScreen(Vec2 windowPoint) const;

 private:
  enum class Holder { None, Mouse, Finger };
  void UpdatePause();
  Vec2 FingerToScreen(Vec2 normalized) const;

  World& world_;
  Vec2 window_{1, 1};
  Vec2 drawable_{1, 1};
  Holder holder_ = Holder::None;
  std::int64_t finger_ = 0;
  bool focused_ = true;
  bool minimized_ = false;
  bool reportedPaused_ = false;
};

}  // namespace engine
