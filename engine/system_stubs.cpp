// Placeholder bodies until the systems are written; each system's own file replaces its part.
#include "engine/physics/physics_world.h"

namespace engine {
void PhysicsWorld::Step(float) {}
}  // namespace engine
