#pragma once

#include "engine/math.h"

namespace engine {

// An axis-aligned rectangle in screen pixels (origin bottom-left, y up).
struct Rect {
  Vec2 min;
  Vec2 max;

  static constexpr Rect FromMinSize(Vec2 min, Vec2 size) { return {min, min + size}; }
  constexpr Vec2 size() const { return max - min; }
  constexpr Vec2 center() const { return (min + max) * 0.5f; }
  // The border belongs to the rectangle, so a point on the edge between two touching
  // elements hits both and the topmost one wins.
  constexpr bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  friend constexpr bool operator==(const Rect& a, const Rect& b) = default;
};

}  // namespace engine
