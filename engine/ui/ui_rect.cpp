#include "engine/ui/ui_rect.h"

#include "engine/ui/ui_canvas.h"
#include "engine/world.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UiRect);

namespace {
constexpr Vec2 Times(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

Rect LayoutRectAt(const Object& object, float scale, Vec2 screenSize) {
  const UiCanvas* canvas = object.GetComponent<UiCanvas>();
  if (canvas != nullptr && canvas->enabled()) return {{0, 0}, screenSize};
  const Node* parent = object.node().parent();
  Rect parentRect = parent != nullptr ? LayoutRectAt(parent->object(), scale, screenSize) : Rect{{0, 0}, screenSize};
  const UiRect* rect = object.GetComponent<UiRect>();
  return rect != nullptr ? rect->Place(parentRect, scale) : parentRect;
}
}  // namespace

std::string FieldCodec<UiAnchor>::Read(UiAnchor& out, const FieldReader& value, LoadContext& context) {
  const char* accepted = "an anchor point [x, y] or corners [[minX, minY], [maxX, maxY]]";
  if (value.ListSize() == 2 && value.Element(0).ListSize() >= 0) {
    UiAnchor result;
    std::string error = FieldCodec<Vec2>::Read(result.min, value.Element(0), context);
    if (!error.empty()) return "[0]: " + error + " (" + accepted + ")";
    error = FieldCodec<Vec2>::Read(result.max, value.Element(1), context);
    if (!error.empty()) return "[1]: " + error + " (" + accepted + ")";
    out = result;
    return {};
  }
  Vec2 point;
  std::string error = ReadFloats(&point.x, 2, value, accepted);
  if (!error.empty()) return error;
  out = UiAnchor::Point(point);
  return {};
}

Rect UiRect::Place(const Rect& parent, float scale) const {
  Vec2 low = parent.min + Times(parent.size(), anchor_.min);
  Vec2 high = parent.min + Times(parent.size(), anchor_.max);
  Vec2 size = (high - low) + size_ * scale;
  Vec2 pivotAt = low + Times(high - low, pivot_) + position_ * scale;
  return Rect::FromMinSize(pivotAt - Times(size, pivot_), size);
}

Rect UiRect::ScreenRect() const { return UiLayoutRect(object()); }

Rect UiLayoutRect(const Object& object) {
  return LayoutRectAt(object, UiScaleFactor(object), object.world().screenSize());
}

float UiScaleFactor(const Object& object) {
  const UiCanvas* canvas = UiCanvasOf(object);
  Vec2 reference = canvas != nullptr ? canvas->referenceResolution() : UiCanvas::DEFAULT_REFERENCE_RESOLUTION;
  return UiCanvas::ScaleFactor(reference, object.world().screenSize());
}

}  // namespace engine
