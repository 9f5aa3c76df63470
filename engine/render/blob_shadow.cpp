#include "engine/render/blob_shadow.h"

#include <algorithm>

namespace engine {
namespace {
// What still counts as resting on the plane, in world units.
constexpr float CONTACT_TOLERANCE = 0.02f;
constexpr float FLAT = 1e-3f;
// Lifts the disc off the plane so it never fights the ground for depth.
constexpr float LIFT = 0.01f;
}  // namespace

std::optional<BlobShadow> BlobShadowFor(const Bounds& b, float planeHeight, float strength) {
  const Vec3 size = b.size();
  if (strength <= 0.0f || size.y < FLAT || b.min.y < planeHeight - CONTACT_TOLERANCE) return std::nullopt;
  const float footprint = 0.5f * std::max(size.x, size.z);
  if (footprint < FLAT) return std::nullopt;
  const float height = std::max(0.0f, b.min.y - planeHeight);
  // Higher up: a smaller, fainter blob, gone at about four times the object's size.
  const float fade = Clamp01(1.0f - height / (4.0f * footprint + 1.0f));
  if (fade <= 0.0f) return std::nullopt;
  const Vec3 center = b.center();
  return BlobShadow{{center.x, planeHeight + LIFT, center.z}, footprint * (0.75f + 0.35f * fade),
                    std::min(1.0f, strength) * fade};
}

}  // namespace engine
