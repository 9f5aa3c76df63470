#pragma once

#include <deque>

#include "engine/math.h"

namespace engine {

// The primary pointer (first finger or left mouse button) as one frame sees it.
// The platform, or a test, reports presses and releases; each frame takes at most one
// change of the button, so a press and release reported between two frames is a tap that
// spans two frames rather than being lost.
class Input {
 public:
  // What the platform reports, in the order it happened.
  void ReportPress(Vec2 screenPosition);
  void ReportRelease(Vec2 screenPosition);
  void ReportMove(Vec2 screenPosition);

  // This frame's view.
  bool wentDown() const { return wentDown_; }
  bool held() const { return held_; }
  bool wentUp() const { return wentUp_; }
  Vec2 position() const { return position_; }

  // Called by the world as the first phase of a frame.
  void BeginFrame();

 private:
  struct Event {
    enum Kind { Press, Release, Move } kind;
    Vec2 position;
  };
  std::deque<Event> pending_;
  bool wentDown_ = false;
  bool held_ = false;
  bool wentUp_ = false;
  Vec2 position_{};
};

}  // namespace engine
