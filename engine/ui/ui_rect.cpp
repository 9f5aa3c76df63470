/*
 * Computes where UI objects land on the screen. LayoutAt recurses up to the nearest enabled canvas
 * or the root, then places each rectangle inside its parent's on the way back, multiplying node
 * scales as it goes. UiLayoutRect starts it with the canvas's scale factor and the screen size.
 * Nothing is stored between calls, so every query walks the parents again and sees the current
 * values.
 */
#include "engine/ui/ui_rect.h"

#include "engine/ui/ui_canvas.h"
#include "engine/world.h"

namespace engine {

namespace {
constexpr Vec2 Times(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

bool IsCanvas(const Object& object) {
  const UiCanvas* canvas = object.GetComponent<UiCanvas>();
  return canvas != nullptr && canvas->enabled();
}

struct Layout {
  Rect rect;
  Vec2 scale;  // the node scales above and at this object, multiplied
};

Layout LayoutAt(const Object& object, float pixels, Vec2 screenSize) {
  // Recursion ends here, so the canvas object's own UiRect, node scale and node position have no
  // effect, nor does anything above it.
  if (IsCanvas(object)) return {{{0, 0}, screenSize}, {1, 1}};
  const Node* parent = object.node().parent();
  const Layout outer =
      parent != nullptr ? LayoutAt(parent->object(), pixels, screenSize) : Layout{{{0, 0}, screenSize}, {1, 1}};
  const UiRect* rect = object.GetComponent<UiRect>();
  const Vec3 local = object.node().localScale();
  const Vec3 offset = object.node().localPosition();
  const Vec2 own{local.x, local.y};
  // Only the outer scale goes in here; the object's own scale is applied about the pivot below,
  // and would count twice if included.
  Rect placed = rect != nullptr ? rect->Place(outer.rect, outer.scale * pixels) : outer.rect;
  if (own.x != 1 || own.y != 1 || offset.x != 0 || offset.y != 0) {
    const Vec2 pivot = rect != nullptr ? rect->pivot() : Vec2{0.5f, 0.5f};
    const Vec2 size = placed.size();
    const Vec2 pivotAt = placed.min + Times(size, pivot) + Times(Vec2{offset.x, offset.y}, outer.scale * pixels);
    const Vec2 scaled = Times(size, own);
    // A rectangle from x 200 to 300 with pivot 0.5 and own scale 2 keeps its pivot at 250 and
    // becomes 150 to 350.
    placed = Rect::FromMinSize(pivotAt - Times(scaled, pivot), scaled);
  }
  return {placed, Times(outer.scale, own)};
}
}  // namespace

Result<void> FieldCodec<UiAnchor>::Read(UiAnchor& out, const FieldReader& value, LoadContext& context) {
  const char* accepted = "an anchor point [x, y] or corners [[minX, minY], [maxX, maxY]]";
  // The first element decides the form: if it is itself a list, both elements are read as corners,
  // and errors name the corner that failed.
  if (value.ListSize() == 2 && value.Element(0).ListSize() >= 0) {
    UiAnchor result;
    Result<void> read = FieldCodec<Vec2>::Read(result.min, value.Element(0), context);
    if (!read) return Error{"[0]: " + read.error() + " (" + accepted + ")"};
    read = FieldCodec<Vec2>::Read(result.max, value.Element(1), context);
    if (!read) return Error{"[1]: " + read.error() + " (" + accepted + ")"};
    out = result;
    return {};
  }
  Vec2 point;
  if (Result<void> read = ReadFloats(&point.x, 2, value, accepted); !read) return read;
  out = UiAnchor::Point(point);
  return {};
}

Rect UiRect::Place(const Rect& parent, float scale) const { return Place(parent, Vec2{scale, scale}); }

Rect UiRect::Place(const Rect& parent, Vec2 scale) const {
  Vec2 low = parent.min + Times(parent.size(), anchor_.min);
  Vec2 high = parent.min + Times(parent.size(), anchor_.max);
  // With stretched anchors a negative size acts as a margin: in a parent 1000 wide at scale 2, a
  // size of -40 gives 1000 - 80 = 920, from 40 to 960 when centred.
  Vec2 size = (high - low) + Times(size_, scale);
  Vec2 pivotAt = low + Times(high - low, pivot_) + Times(position_, scale);
  return Rect::FromMinSize(pivotAt - Times(size, pivot_), size);
}

Rect UiRect::ScreenRect() const { return UiLayoutRect(object()); }

Rect UiLayoutRect(const Object& object) {
  return LayoutAt(object, UiScaleFactor(object), object.world().screenSize()).rect;
}

Vec2 UiNodeScale(const Object& object) {
  Vec2 scale{1, 1};
  // Stops before the canvas's node, as LayoutAt does, so drawn contents grow by the same factor as
  // their rectangle.
  for (const Node* n = &object.node(); n != nullptr && !IsCanvas(n->object()); n = n->parent()) {
    const Vec3 local = n->localScale();
    scale = Times(scale, Vec2{local.x, local.y});
  }
  return scale;
}

float UiScaleFactor(const Object& object) {
  const UiCanvas* canvas = UiCanvasOf(object);
  if (canvas == nullptr) return UiCanvas::ScaleFactor(UiCanvas::DEFAULT_REFERENCE_RESOLUTION, object.world().screenSize());
  return canvas->ScaleFactor(object.world().screenSize());
}

}  // namespace engine
