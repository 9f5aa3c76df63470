/*
 * Turns window reports into pointer and pause calls on the world. One holder, the mouse or one
 * finger, owns the pointer from press to release, and presses from others are dropped until then.
 * Positions are scaled with the sizes from SetGeometry, so it has to run before the first event
 * for them to land correctly.
 */
#include "engine/platform/window_events.h"

#include <algorithm>

#include "engine/world.h"

namespace engine {

void WindowEvents::SetGeometry(Vec2 windowPoints, Vec2 drawablePixels) {
  // Both sizes are kept at 1 or more because ToScreen divides by the window's.
  window_ = {std::max(windowPoints.x, 1.0f), std::max(windowPoints.y, 1.0f)};
  drawable_ = {std::max(drawablePixels.x, 1.0f), std::max(drawablePixels.y, 1.0f)};
}

Vec2 WindowEvents::ToScreen(Vec2 p) const {
  // With a 400 x 300 window on an 800 x 600 drawable, (100, 50) scales to (200, 100) and flips to
  // (200, 500).
  const float x = p.x * drawable_.x / window_.x;
  const float y = p.y * drawable_.y / window_.y;
  return {x, drawable_.y - y};
}

Vec2 WindowEvents::FingerToScreen(Vec2 n) const { return {n.x * drawable_.x, (1.0f - n.y) * drawable_.y}; }

void WindowEvents::MouseButton(bool pressed, Vec2 windowPoint) {
  const Vec2 at = ToScreen(windowPoint);
  if (pressed && holder_ == Holder::None) {
    holder_ = Holder::Mouse;
    world_.input().ReportPress(at);
  } else if (!pressed && holder_ == Holder::Mouse) {
    holder_ = Holder::None;
    world_.input().ReportRelease(at);
  }
}

void WindowEvents::MouseMove(Vec2 windowPoint) {
  // A finger owns the pointer while it is down; a hovering mouse still moves it otherwise.
  if (holder_ != Holder::Finger) world_.input().ReportMove(ToScreen(windowPoint));
}

void WindowEvents::FingerDown(std::int64_t finger, Vec2 normalized) {
  if (holder_ != Holder::None) return;
  holder_ = Holder::Finger;
  finger_ = finger;
  world_.input().ReportPress(FingerToScreen(normalized));
}

void WindowEvents::FingerUp(std::int64_t finger, Vec2 normalized) {
  // Other fingers may lift without ending the press; only the one that started it does.
  if (holder_ != Holder::Finger || finger != finger_) return;
  holder_ = Holder::None;
  world_.input().ReportRelease(FingerToScreen(normalized));
}

void WindowEvents::FingerMove(std::int64_t finger, Vec2 normalized) {
  if (holder_ == Holder::Finger && finger == finger_) world_.input().ReportMove(FingerToScreen(normalized));
}

void WindowEvents::FocusChanged(bool focused) {
  focused_ = focused;
  UpdatePause();
}

void WindowEvents::MinimizedChanged(bool minimized) {
  minimized_ = minimized;
  UpdatePause();
}

void WindowEvents::UpdatePause() {
  // Losing focus and then being minimised changes the state once, so the world hears one pause.
  if (paused() == reportedPaused_) return;
  reportedPaused_ = paused();
  // A pointer held when the window went away would otherwise stay held.
  if (reportedPaused_ && holder_ != Holder::None) {
    // With the holder cleared, the real release arriving later is ignored and not reported twice.
    holder_ = Holder::None;
    world_.input().ReportRelease(world_.input().position());
  }
  world_.ReportApplicationPause(reportedPaused_);
}

void WindowEvents::QuitRequested() { world_.Quit(); }

}  // namespace engine
