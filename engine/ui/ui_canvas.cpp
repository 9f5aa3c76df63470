#include "engine/ui/ui_canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"

namespace engine {

namespace {
bool IsUsableResolution(Vec2 r) { return r.x > 0 && r.y > 0 && std::isfinite(r.x) && std::isfinite(r.y); }

std::string ToText(Vec2 r) { return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + "]"; }
}  // namespace

void UiCanvas::OnCreate() {
  // Scene data may hold anything; a canvas that cannot scale would hide its whole tree.
  if (!IsUsableResolution(referenceResolution_)) {
    Log::Error("UiCanvas \"" + name() + "\": referenceResolution must be two positive numbers, got " +
               ToText(referenceResolution_) + "; using [1080, 1920]");
    referenceResolution_ = DEFAULT_REFERENCE_RESOLUTION;
  }
}

void UiCanvas::SetReferenceResolution(Vec2 resolution) {
  if (!IsUsableResolution(resolution)) {
    Log::Error("UiCanvas::SetReferenceResolution (\"" + name() + "\"): expected two positive numbers, got " +
               ToText(resolution) + "; the resolution stays " + ToText(referenceResolution_));
    return;
  }
  referenceResolution_ = resolution;
}

float UiCanvas::ScaleFactor(Vec2 referenceResolution, Vec2 screenSize) {
  if (!IsUsableResolution(referenceResolution)) referenceResolution = DEFAULT_REFERENCE_RESOLUTION;
  return std::max(0.0f, std::min(screenSize.x / referenceResolution.x, screenSize.y / referenceResolution.y));
}

const UiCanvas* UiCanvasOf(const Object& object) {
  for (const Node* n = &object.node(); n != nullptr; n = n->parent()) {
    const UiCanvas* canvas = n->object().GetComponent<UiCanvas>();
    if (canvas != nullptr && canvas->enabled()) return canvas;
  }
  return nullptr;
}

}  // namespace engine
