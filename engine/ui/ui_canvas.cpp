/*
 * Turns a canvas's reference resolution and minimum height into screen pixels per reference pixel,
 * and finds the canvas that governs an object. OnCreate replaces unusable loaded values with
 * defaults, while the setters refuse them and keep the current value. The static ScaleFactor
 * checks its arguments again, since callers can pass it values that never went through a canvas.
 */
#include "engine/ui/ui_canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UiCanvas);

namespace {
// NaN already fails the comparisons; isfinite is there for infinity, which would make the scale 0.
bool IsUsableResolution(Vec2 r) { return r.x > 0 && r.y > 0 && std::isfinite(r.x) && std::isfinite(r.y); }
bool IsUsableHeight(float h) { return h >= 0 && std::isfinite(h); }

std::string ToText(Vec2 r) { return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + "]"; }
}  // namespace

void UiCanvas::OnCreate() {
  // Scene data may hold anything; a canvas that cannot scale would hide its whole tree.
  if (!IsUsableResolution(referenceResolution_)) {
    Log::Error("UiCanvas \"" + name() + "\": referenceResolution must be two positive numbers, got " +
               ToText(referenceResolution_) + "; using [1080, 1920]");
    referenceResolution_ = DEFAULT_REFERENCE_RESOLUTION;
  }
  if (!IsUsableHeight(minimumHeight_)) {
    Log::Error("UiCanvas \"" + name() + "\": minimumHeight must be a number from 0 up (0: the reference height), got " +
               std::to_string(minimumHeight_) + "; using 0");
    minimumHeight_ = 0;
  }
}

void UiCanvas::SetMinimumHeight(float height) {
  if (!IsUsableHeight(height)) {
    Log::Error("UiCanvas::SetMinimumHeight (\"" + name() + "\"): expected a number from 0 up, got " +
               std::to_string(height) + "; it stays " + std::to_string(minimumHeight_));
    return;
  }
  minimumHeight_ = height;
}

void UiCanvas::SetReferenceResolution(Vec2 resolution) {
  if (!IsUsableResolution(resolution)) {
    Log::Error("UiCanvas::SetReferenceResolution (\"" + name() + "\"): expected two positive numbers, got " +
               ToText(resolution) + "; the resolution stays " + ToText(referenceResolution_));
    return;
  }
  referenceResolution_ = resolution;
}

float UiCanvas::ScaleFactor(Vec2 referenceResolution, Vec2 screenSize, float minimumHeight) {
  if (!IsUsableResolution(referenceResolution)) referenceResolution = DEFAULT_REFERENCE_RESOLUTION;
  float height = referenceResolution.y;
  if (IsUsableHeight(minimumHeight) && minimumHeight > 0) height = std::min(height, minimumHeight);
  // The smaller ratio wins so both sides fit. For 1080x1920 on a 1920x1080 screen that is
  // min(1.78, 0.56) = 0.56; a minimum height of 960 makes it min(1.78, 1.125) = 1.125. A negative
  // screen side gives 0 rather than a mirrored layout.
  return std::max(0.0f, std::min(screenSize.x / referenceResolution.x, screenSize.y / height));
}

const UiCanvas* UiCanvasOf(const Object& object) {
  for (const Node* n = &object.node(); n != nullptr; n = n->parent()) {
    const UiCanvas* canvas = n->object().GetComponent<UiCanvas>();
    // A disabled canvas does not end the search; one further up can still govern the object.
    if (canvas != nullptr && canvas->enabled()) return canvas;
  }
  return nullptr;
}

}  // namespace engine
