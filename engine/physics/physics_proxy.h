#pragma once

// Internal to the physics system: a collider's presence in the Bullet world.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>

#include "engine/math.h"

namespace engine {
class Collider;
class RigidBody;
}  // namespace engine

namespace engine::detail {

struct PhysicsProxy {
  Collider* collider = nullptr;
  RigidBody* body = nullptr;  // the live body on the same object; null: static
  std::uint64_t serial = 0;   // never reused: keys trigger pairs across steps
  bool trigger = false;
  bool simulated = false;  // dynamic: the simulation moves the node
  bool shapeDirty = false;
  bool outOfRange = false;  // bounds beyond what the broadphase holds: kept out of it
  int slot = -1;  // index in the world's body list or static list
  int pendingSlot = -1;  // index among the statics waiting for the broadphase
  Vec3 scale{1, 1, 1};  // absolute world scale the shape was built for
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody when body is set

  btRigidBody* rigid() const { return body != nullptr ? static_cast<btRigidBody*>(object.get()) : nullptr; }
};

inline btVector3 ToBullet(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBullet(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 FromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat FromBullet(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

}  // namespace engine::detail
