/*
 * Queues reported pointer events and applies them in order when a frame begins, leaving the rest
 * queued once a second button change turns up.
 */
#include "engine/input.h"

namespace engine {

void Input::ReportPress(Vec2 p) { pending_.push_back({Event::Press, p}); }
void Input::ReportRelease(Vec2 p) { pending_.push_back({Event::Release, p}); }
void Input::ReportMove(Vec2 p) { pending_.push_back({Event::Move, p}); }

void Input::BeginFrame() {
  wentDown_ = false;
  wentUp_ = false;
  while (!pending_.empty()) {
    Event event = pending_.front();
    // A press while held, or a release while up, only moves the pointer.
    bool changesButton = (event.kind == Event::Press && !held_) ||
                         (event.kind == Event::Release && held_);
    if (changesButton && (wentDown_ || wentUp_)) break;  // one change a frame
    pending_.pop_front();
    position_ = event.position;
    if (!changesButton) continue;
    held_ = event.kind == Event::Press;
    wentDown_ = held_;
    wentUp_ = !held_;
  }
}

}  // namespace engine
