#pragma once

#include <optional>

#include "engine/math.h"
#include "engine/render/bounds.h"

namespace engine {

// A soft dark disc on the ground plane under an object: its centre, radius and opacity at
// the centre (the disc fades to nothing at its rim).
struct BlobShadow {
  Vec3 center;
  float radius;
  float opacity;
};

// The blob under an object with these world bounds on a horizontal ground plane at
// `planeHeight`. Nothing for objects that reach below the plane (the ground itself, things
// sunk into it), flat ones, or when `strength` is 0. The blob shrinks and fades with the
// object's height above the plane.
std::optional<BlobShadow> BlobShadowFor(const Bounds& worldBounds, float planeHeight, float strength);

}  // namespace engine
