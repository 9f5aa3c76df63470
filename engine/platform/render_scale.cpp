#include "engine/platform/render_scale.h"

#include <algorithm>
#include <iterator>

namespace engine {
namespace {

// The display's interval is looked for again over this many frames, so a page moved to a
// slower screen (or a browser that throttles) is followed.
constexpr int SHORTEST_SPAN = 600;
// Shorter than any display's refresh: a burst of frames queued by the browser.
constexpr double SHORTEST_POSSIBLE_MS = 4.0;

}  // namespace

RenderScale::RenderScale(float deviceRatio) { SetDeviceRatio(deviceRatio); ratio_ = deviceRatio_; }

void RenderScale::SetDeviceRatio(float deviceRatio) {
  deviceRatio_ = std::max(1.0f, deviceRatio);
  ratio_ = std::clamp(ratio_, 1.0f, deviceRatio_);
}

void RenderScale::Forget() {
  onTime_ = 0;
  judged_ = 0;
}

bool RenderScale::Change(float ratio) {
  ratio = std::clamp(ratio, 1.0f, deviceRatio_);
  std::fill(std::begin(late_), std::end(late_), false);
  lateCount_ = 0;
  judged_ = 0;
  onTime_ = 0;
  if (ratio == ratio_) return false;
  ratio_ = ratio;
  return true;
}

bool RenderScale::AddFrame(double intervalMs) {
  if (intervalMs < SHORTEST_POSSIBLE_MS) return false;
  // The display's interval: the shortest lately, renewed every SHORTEST_SPAN frames.
  if (++framesSinceShortest_ > SHORTEST_SPAN) {
    displayMs_ = recentShortestMs_;
    recentShortestMs_ = 0;
    framesSinceShortest_ = 0;
  }
  if (recentShortestMs_ == 0 || intervalMs < recentShortestMs_) recentShortestMs_ = intervalMs;
  if (displayMs_ == 0 || intervalMs < displayMs_) displayMs_ = intervalMs;

  const bool late = intervalMs > displayMs_ * 1.5;
  lateCount_ += static_cast<int>(late) - static_cast<int>(late_[at_]);
  late_[at_] = late;
  at_ = (at_ + 1) % WINDOW;
  judged_ = std::min(judged_ + 1, WINDOW);  // a full window since the last change to judge by
  onTime_ = late ? 0 : onTime_ + 1;

  if (lateCount_ >= LATE_TO_LOWER && judged_ >= WINDOW && ratio_ > 1.0f) {
    raiseWait_ = std::min(raiseWait_ * 2, MAX_RAISE_WAIT);
    return Change(ratio_ * STEP);
  }
  if (onTime_ >= raiseWait_ && ratio_ < deviceRatio_) return Change(ratio_ / STEP);
  return false;
}

}  // namespace engine
