/*
 * Small stateless helpers that find the ground below a node, measure distances, offset vectors and
 * pick the nearest node. They work on world positions and change none of their arguments. Only the
 * ground probe queries the physics world, which it reaches through the node's own object.
 */
#include "utility/mox_extensions.h"

#include <cstdint>
#include <optional>

#include "engine/node.h"
#include "engine/object.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"
#include "framework/constant_manager.h"

namespace {

// The probe starts this far above the node, so ground a little above it is found as well.
constexpr float GROUND_PROBE_HEIGHT = 500.0f;
// Counted from the raised start, so the probe reaches 9500 units below the node.
constexpr float GROUND_PROBE_LENGTH = 10000.0f;

}  // namespace

engine::Vec3 MoxExtensions::GetGroundHitPoint(const engine::Node& t) {
  const engine::Vec3 position = t.position();
  const engine::Vec3 origin{position.x, position.y + GROUND_PROBE_HEIGHT, position.z};
  constexpr std::uint32_t groundMask = 1u << ConstantManager::GROUND_LAYER;
  std::optional<engine::RaycastHit> hit = t.object().world().physics().Raycast(
      origin, engine::Vec3::Down(), GROUND_PROBE_LENGTH, groundMask);
  // A miss looks the same to the caller as ground exactly at the node's position.
  return hit ? hit->point : position;
}

float MoxExtensions::DistanceFrom(const engine::Node& _transform,
                                  const engine::Node& comparingTransform) {
  // Straight-line distance, height included.
  return DistanceFrom(_transform.position(), comparingTransform.position());
}

float MoxExtensions::DistanceFrom(engine::Vec3 selfPosition, engine::Vec3 comparingPosition) {
  return engine::Distance(selfPosition, comparingPosition);
}

engine::Vec3 MoxExtensions::ModifyThisVector(engine::Vec3 value, float x, float y, float z) {
  return {value.x + x, value.y + y, value.z + z};
}

engine::Vec3 MoxExtensions::ModifyThisVector(engine::Vec3 value, engine::Vec3 vector) {
  return value + vector;
}

// The list must hold no null pointers. If t itself is in it, t competes at distance 0.
engine::Node* MoxExtensions::GetClosestTransform(const engine::Node& t,
                                                 std::span<engine::Node* const> list) {
  const engine::Vec3 from = t.position();
  engine::Node* closest = nullptr;
  float closestDistance = 0;
  // Only a strictly smaller distance replaces the best so far: of equals, the earliest wins.
  for (engine::Node* candidate : list) {
    float distance = engine::Distance(from, candidate->position());
    // The null test lets the first candidate in, so the initial 0 is never compared. Distances 5,
    // 3, 3 select the second element.
    if (closest == nullptr || distance < closestDistance) {
      closest = candidate;
      closestDistance = distance;
    }
  }
  return closest;
}
