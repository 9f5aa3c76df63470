#pragma once

#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/type_registry.h"
#include "engine/ui/rect.h"

namespace engine {

// Where a rectangle hangs in its parent, as fractions of the parent (0-1). Equal corners pin
// the rectangle to one point; different corners stretch it with the parent.
struct UiAnchor {
  Vec2 min{0.5f, 0.5f};
  Vec2 max{0.5f, 0.5f};
  static constexpr UiAnchor Point(Vec2 p) { return {p, p}; }
  static constexpr UiAnchor Stretch() { return {{0, 0}, {1, 1}}; }
  friend constexpr bool operator==(const UiAnchor&, const UiAnchor&) = default;
};

// Written as one point [x, y] or as the two corners [[minX, minY], [maxX, maxY]].
template <>
struct FieldCodec<UiAnchor> {
  static std::string TypeName() { return "an anchor"; }
  static Result<void> Read(UiAnchor& out, const FieldReader& value, LoadContext& context);
  static void Copy(const UiAnchor& from, UiAnchor& to, const RefRemap&) { to = from; }
};

// The layout rectangle of a UI object, in the reference pixels of its canvas; children of the
// object lay out inside it. The node's local scale (x, y) grows or shrinks the rectangle about
// its pivot, and everything inside it with it; the node's local position (x, y) moves it by
// that many reference pixels. Rotation plays no part. So animations and tweens of a node's
// scale and position pop, pulse and slide UI as they do objects in the scene.
class UiRect : public Component {
 public:
  const UiAnchor& anchor() const { return anchor_; }
  void SetAnchor(Vec2 point) { anchor_ = UiAnchor::Point(point); }
  void SetAnchor(const UiAnchor& anchor) { anchor_ = anchor; }
  // The point of the rectangle that sits at its anchored position (0-1 of its own size).
  Vec2 pivot() const { return pivot_; }
  void SetPivot(Vec2 pivot) { pivot_ = pivot; }
  // Offset of the pivot from the anchored position.
  Vec2 position() const { return position_; }
  void SetPosition(Vec2 position) { position_ = position; }
  // Added to the span between the anchor corners (the whole size when they are equal).
  Vec2 size() const { return size_; }
  void SetSize(Vec2 size) { size_ = size; }

  // The rectangle on the screen now, in screen pixels.
  Rect ScreenRect() const;
  // The rectangle inside a parent's screen rectangle at `scale` screen pixels per reference
  // pixel.
  Rect Place(const Rect& parent, float scale) const;
  // The same with a separate scale for x and y.
  Rect Place(const Rect& parent, Vec2 scale) const;

  static void Describe(TypeBuilder<UiRect>& t) {
    t.Field<&UiRect::anchor_>("anchor")
        .Field<&UiRect::pivot_>("pivot")
        .Field<&UiRect::position_>("position")
        .Field<&UiRect::size_>("size");
  }

 private:
  UiAnchor anchor_;
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 position_{};
  Vec2 size_{100, 100};
};

// The screen rectangle an object's UI occupies and its children lay out in: its UiRect placed
// in the parent's rectangle; the whole screen for an object with a canvas or a root without a
// rectangle; the parent's rectangle for an object without one.
Rect UiLayoutRect(const Object& object);
// Screen pixels per reference pixel for the object's canvas (the default resolution when its
// tree has no canvas).
float UiScaleFactor(const Object& object);
// The product of the local scales of the object's node and its parents' up to its canvas: how
// much larger than laid out its contents (a label's text) are drawn.
Vec2 UiNodeScale(const Object& object);

}  // namespace engine
