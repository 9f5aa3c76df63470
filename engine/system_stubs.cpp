// Placeholder bodies until the systems are written; each system's own file replaces its part.
#include "engine/animation/animation_system.h"
#include "engine/physics/physics_world.h"
#include "engine/tween/tween_system.h"

namespace engine {
void PhysicsWorld::Step(float) {}
void AnimationSystem::Advance(float) {}
void TweenSystem::Advance(float) {}
}  // namespace engine
