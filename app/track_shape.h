#pragma once

namespace engine {
class Collider;
}

namespace emberchef {

// Where a collider lies along the track (z): the built-in players only need where a shape
// begins and ends along the lighter's way.
float HalfDepthZ(const engine::Collider& collider);
float CentreZ(const engine::Collider& collider);

}  // namespace emberchef
