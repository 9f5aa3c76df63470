#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/exact_ray_hit.h"
#include "engine/physics/physics_proxy.h"
#include "engine/physics/rigid_body.h"
#include "engine/world.h"

namespace engine {

using detail::FromBullet;
using detail::PhysicsProxy;
using detail::ToBullet;

namespace {

constexpr float ANGULAR_DAMPING = 0.05f;
constexpr int REBALANCE_MINIMUM = 64;
// Leaves a rebuild of the broadphase's trees joins bottom-up (see RebalanceAfterBursts).
constexpr int REBUILD_BOTTOM_UP_LEAVES = 8;
// Up to this many new statics wait for the next step even when a ray is cast among them.
constexpr std::size_t RAY_QUERY_PENDING_LIMIT = 256;

// Bullet's bounding volume tree loses every digit of bounds far out (1e13 and beyond): its
// sums overflow, and rebuilding the tree then frees memory it does not own. A collider whose
// bounds leave this range on any axis is kept out of the broadphase (no contacts, triggers or
// ray hits) until it is back inside.
constexpr float PHYSICS_RANGE = 1e10f;
constexpr const char* PHYSICS_RANGE_TEXT = "-1e10 to 1e10";

bool WithinPhysicsRange(const btCollisionObject& object) {
  btVector3 low;
  btVector3 high;
  object.getCollisionShape()->getAabb(object.getWorldTransform(), low, high);
  for (int axis = 0; axis < 3; ++axis) {
    // Written so that a NaN is outside.
    if (!(low[axis] >= -PHYSICS_RANGE && high[axis] <= PHYSICS_RANGE)) return false;
  }
  return true;
}

PhysicsProxy& ProxyOf(const btCollisionObject* object) {
  return *static_cast<PhysicsProxy*>(object->getUserPointer());
}
PhysicsProxy& ProxyOf(const btBroadphaseProxy* proxy) {
  return ProxyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
}

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

btTransform PoseOf(const Collider& collider) {
  const Node& node = collider.node();
  return btTransform(ToBullet(node.rotation()), ToBullet(node.TransformPoint(collider.center())));
}

// Bullet's damping d scales the velocity by (1 - d)^step; this d makes that 1 - step x drag.
float DampingFor(float drag, float step) {
  if (drag <= 0 || step <= 0) return 0;
  float factor = 1 - step * drag;
  if (factor <= 0) return 1;
  return 1 - std::pow(factor, 1 / step);
}

int DepthOf(const Node& node) {
  int depth = 0;
  for (const Node* n = node.parent(); n != nullptr; n = n->parent()) ++depth;
  return depth;
}

RigidBody* LiveBodyOf(const Object& object) {
  for (const auto& component : object.components()) {
    auto* body = dynamic_cast<RigidBody*>(component.get());
    if (body != nullptr && body->isActiveAndEnabled() && !body->isDestroying()) return body;
  }
  return nullptr;
}

// Moves a static's leaf from Bullet's tree of moving proxies to its resting tree, as Bullet
// itself does with every proxy that stayed put for two steps. Bullet does it one leaf at a
// time in a later step, each insert descending a resting tree of thousands of leaves from
// beyond the cache; right after its batch enters, the part of the tree it joins is warm.
// Which tree holds a leaf changes no pair and no query.
void MoveToRestingTree(btDbvtBroadphase& bp, btBroadphaseProxy& handle) {
  auto& proxy = static_cast<btDbvtProxy&>(handle);
  if (proxy.stage == btDbvtBroadphase::STAGECOUNT) return;
  btDbvtProxy*& from = bp.m_stageRoots[proxy.stage];
  if (proxy.links[0] != nullptr) {
    proxy.links[0]->links[1] = proxy.links[1];
  } else {
    from = proxy.links[1];
  }
  if (proxy.links[1] != nullptr) proxy.links[1]->links[0] = proxy.links[0];
  btDbvtProxy*& resting = bp.m_stageRoots[btDbvtBroadphase::STAGECOUNT];
  proxy.links[0] = nullptr;
  proxy.links[1] = resting;
  if (resting != nullptr) resting->links[0] = &proxy;
  resting = &proxy;
  bp.m_sets[0].remove(proxy.leaf);
  proxy.leaf = bp.m_sets[1].insert(btDbvtVolume::FromMM(proxy.m_aabbMin, proxy.m_aabbMax), &proxy);
  proxy.stage = btDbvtBroadphase::STAGECOUNT;
}

}  // namespace

// Keeps pairs that can never interact out of the broadphase's pair list: two colliders
// without a body (so ten thousand resting pickups make no pairs among themselves), and two
// colliders of one object.
struct PhysicsWorld::PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override {
    const PhysicsProxy& a = ProxyOf(proxy0);
    const PhysicsProxy& b = ProxyOf(proxy1);
    return (a.body != nullptr || b.body != nullptr) && &a.collider->object() != &b.collider->object();
  }
};

// Bullet's broadphase finds the colliders whose bounds the ray crosses; each is then hit
// exactly, and the nearest exact hit wins (ties: the collider that entered first).
struct PhysicsWorld::RayQuery final : btBroadphaseRayCallback {
  RayQuery(const btVector3& from, const btVector3& direction, float length, std::uint32_t mask, bool hitTriggers)
      : origin(from), rayDirection(direction), maxDistance(length), layerMask(mask), hitsTriggers(hitTriggers) {
    btVector3 unit = direction.normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = unit[i] == 0 ? BT_LARGE_FLOAT : 1 / unit[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = length;
  }
  bool process(const btBroadphaseProxy* proxy) override {
    Consider(*static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  void Consider(btCollisionObject& object) {
    const PhysicsProxy& p = ProxyOf(&object);
    if (p.trigger && !hitsTriggers) return;
    if ((layerMask >> p.collider->object().layer() & 1u) == 0) return;
    std::optional<detail::ShapeRayHit> hit = detail::ExactRayHit(object, origin, rayDirection, maxDistance);
    if (!hit) return;
    if (best && (hit->distance > best->distance || (hit->distance == best->distance && p.serial > bestProxy->serial))) {
      return;
    }
    best = hit;
    bestProxy = &p;
  }
  btVector3 origin;
  btVector3 rayDirection;
  float maxDistance;
  std::uint32_t layerMask;
  bool hitsTriggers;
  std::optional<detail::ShapeRayHit> best;
  const PhysicsProxy* bestProxy = nullptr;
};

struct PhysicsWorld::Bullet {
  struct Dispatcher final : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    const PhysicsWorld* owner = nullptr;
  };

  // The layer matrix and the trigger rule are read here each step, so layer and matrix
  // changes take effect at once; a pair that stops interacting drops its contacts.
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const PhysicsWorld& owner = *static_cast<Dispatcher&>(dispatcher).owner;
    if (owner.PairInteracts(ProxyOf(pair.m_pProxy0), ProxyOf(pair.m_pProxy1))) {
      btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
      return;
    }
    if (pair.m_algorithm != nullptr) {
      pair.m_algorithm->~btCollisionAlgorithm();
      dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
      pair.m_algorithm = nullptr;
    }
  }

  // Bullet's default pools hold 4,096 contact manifolds and pair algorithms (3.6 MB up front);
  // a level has a few dozen touching pairs. Past the pool Bullet allocates from the heap.
  static btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
  }

  btDefaultCollisionConfiguration configuration{PoolSizes()};
  Dispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  PairFilter pairFilter;
};

PhysicsWorld::PhysicsWorld(World& world) : world_(world), bullet_(std::make_unique<Bullet>()) {
  bullet_->dispatcher.owner = this;
  bullet_->dispatcher.setNearCallback(&Bullet::NearCallback);
  bullet_->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&bullet_->pairFilter);
  // The broadphase re-balances a share of its resting tree each step by default; with many
  // statics that is a per-step cost, so one leaf a step (bursts rebuild it, see below).
  bullet_->broadphase.m_fupdates = 0;
  // Only bodies (always active) need their bounds refreshed by Bullet each step.
  bullet_->world.setForceUpdateAllAabbs(false);
  bullet_->world.setGravity(btVector3(0, 0, 0));  // Step adds gravity itself, before drag
  bullet_->world.getSolverInfo().m_numIterations = solverIterations_;

  std::filesystem::path file = world.settings().assetsDir / "physics.json";
  std::error_code ignored;
  if (std::filesystem::exists(file, ignored)) {
    if (Result<void> loaded = matrix_.LoadFile(file); !loaded) {
      Log::Error(loaded.error() + "; every pair of layers collides");
    }
  }
}

Result<void> PhysicsWorld::ReloadCollisionMatrix(const std::filesystem::path& file) {
  CollisionMatrix fresh;
  if (Result<void> loaded = fresh.LoadFile(file); !loaded) return loaded;
  matrix_ = fresh;
  return {};
}

PhysicsWorld::~PhysicsWorld() {
  // The world takes its objects (and so every collider) down first; this is a safety net.
  while (!bodies_.empty()) Unregister(*bodies_.back().proxy->collider);
  while (!statics_.empty()) Unregister(*statics_.back()->collider);
}

void PhysicsWorld::SetGravity(Vec3 gravity) { gravity_ = gravity; }

void PhysicsWorld::SetDefaultSolverVelocityIterations(int count) {
  if (count < 1) {
    Log::Error("PhysicsWorld::SetDefaultSolverVelocityIterations: " + std::to_string(count) +
               " iterations; expected 1 or more, keeping " + std::to_string(solverIterations_));
    return;
  }
  solverIterations_ = count;
  bullet_->world.getSolverInfo().m_numIterations = count;
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  if (!matrix_.Set(a, b, collide)) {
    Log::Error("PhysicsWorld::SetLayerCollision: layers " + std::to_string(a) + " and " + std::to_string(b) +
               "; expected layers from 0 to 31");
  }
}

bool PhysicsWorld::PairInteracts(const PhysicsProxy& a, const PhysicsProxy& b) const {
  // Solid pairs need something the simulation moves; triggers report against anything.
  if (!a.trigger && !b.trigger && !a.simulated && !b.simulated) return false;
  return matrix_.Collide(a.collider->object().layer(), b.collider->object().layer());
}

// ---------------------------------------------------------------------------------------
// Colliders entering and leaving.

void PhysicsWorld::Add(Collider& collider) {
  if (collider.proxy_ != nullptr) return;
  Register(collider, nextSerial_++);
}

void PhysicsWorld::Remove(Collider& collider) {
  if (collider.proxy_ == nullptr) return;
  RigidBody* body = collider.proxy_->body;
  bool wasPrimary = body != nullptr && body->primary_ == collider.proxy_.get();
  Unregister(collider);
  // Another collider of the object takes over the body.
  if (wasPrimary) RebuildObject(collider.object());
}

void PhysicsWorld::RebuildObject(Object& object) {
  for (const auto& component : object.components()) {
    auto* collider = dynamic_cast<Collider*>(component.get());
    if (collider == nullptr || collider->proxy_ == nullptr) continue;
    std::uint64_t serial = collider->proxy_->serial;
    Unregister(*collider);
    // The same serial: an overlap that goes on through the change stays one overlap. A
    // collider on its way out (its OnDisable is coming in this pass) only leaves.
    if (!collider->isDestroying() && collider->object().activeInHierarchy()) Register(*collider, serial);
  }
}

void PhysicsWorld::Register(Collider& collider, std::uint64_t serial) {
  Node& node = collider.node();
  auto owned = std::make_unique<PhysicsProxy>();
  PhysicsProxy& p = *owned;
  p.collider = &collider;
  p.serial = serial;
  p.trigger = collider.isTrigger_;
  p.body = LiveBodyOf(collider.object());
  p.scale = Abs(node.lossyScale());
  p.shape = collider.CreateShape(p.scale);
  collider.proxy_ = std::move(owned);
  btTransform pose = PoseOf(collider);

  if (p.body == nullptr) {
    p.object = std::make_unique<btCollisionObject>();
    p.object->setCollisionShape(p.shape.get());
    p.object->setWorldTransform(pose);
    p.object->setUserPointer(&p);
    p.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                (p.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    if (WithinPhysicsRange(*p.object)) {
      AddPending(p);
    } else {
      p.outOfRange = true;
      WarnOutOfRange(p);
    }
    p.slot = static_cast<int>(statics_.size());
    statics_.push_back(&p);
    movedStatics_.Watch(node);  // from now on a move of the node lists it for the next sync
    return;
  }

  RigidBody& body = *p.body;
  p.simulated = !body.isKinematic_ && body.primary_ == nullptr;
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, p.shape.get());
  info.m_startWorldTransform = pose;
  auto rigid = std::make_unique<btRigidBody>(info);
  btRigidBody& rb = *rigid;
  rb.setUserPointer(&p);
  p.object = std::move(rigid);
  ApplyBodySettings(p);
  if (WithinPhysicsRange(rb)) {
    bullet_->world.addRigidBody(&rb, 1, -1);
  } else {
    p.outOfRange = true;
    WarnOutOfRange(p);
  }
  if (p.simulated) rb.setLinearVelocity(ToBullet(body.velocity_));
  if (body.primary_ == nullptr) body.primary_ = &p;
  p.slot = static_cast<int>(bodies_.size());
  bodies_.push_back({&node, node.worldChangeCount(), &p});
}

void PhysicsWorld::Unregister(Collider& collider) {
  PhysicsProxy& p = *collider.proxy_;
  auto slot = static_cast<std::size_t>(p.slot);
  if (p.body != nullptr) {
    bodies_[slot] = bodies_.back();
    bodies_[slot].proxy->slot = p.slot;
    bodies_.pop_back();
  } else {
    statics_[slot] = statics_.back();
    statics_[slot]->slot = p.slot;
    statics_.pop_back();
    movedStatics_.Unwatch(collider.node());
  }
  if (p.pendingSlot >= 0) {
    auto pending = static_cast<std::size_t>(p.pendingSlot);
    pendingStatics_[pending] = pendingStatics_.back();
    pendingStatics_[pending]->pendingSlot = p.pendingSlot;
    pendingStatics_.pop_back();
    collider.proxy_.reset();
    return;
  }

  if (btRigidBody* rb = p.rigid()) {
    if (p.simulated) p.body->velocity_ = FromBullet(rb->getLinearVelocity());
    if (p.body->primary_ == &p) p.body->primary_ = nullptr;
    if (!p.outOfRange) bullet_->world.removeRigidBody(rb);
  } else if (btBroadphaseProxy* handle = p.object->getBroadphaseHandle()) {
    bullet_->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(handle, &bullet_->dispatcher);
    bullet_->broadphase.destroyProxy(handle, &bullet_->dispatcher);
    p.object->setBroadphaseHandle(nullptr);
  }
  collider.proxy_.reset();
}

void PhysicsWorld::ApplyBodySettings(PhysicsProxy& p) {
  btRigidBody& rb = *p.rigid();
  const RigidBody& body = *p.body;
  if (p.simulated) {
    btVector3 inertia(0, 0, 0);
    p.shape->calculateLocalInertia(body.mass_, inertia);
    rb.setMassProps(body.mass_, inertia);
  } else {
    rb.setMassProps(0, btVector3(0, 0, 0));
  }
  // After the mass: a zero mass marks the body static, which a kinematic one must not be.
  int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                         btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (!p.simulated) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (p.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  rb.setCollisionFlags(flags);
  rb.updateInertiaTensor();
  float step = dampingStep_ > 0 ? dampingStep_ : world_.time().fixedDeltaTime();
  rb.setDamping(p.simulated ? DampingFor(body.drag_, step) : 0, ANGULAR_DAMPING);
  // Gravity is added to the velocity before Bullet damps it (see Step), not by Bullet.
  rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  rb.setGravity(btVector3(0, 0, 0));
  // Bodies never sleep: a handful per level, and nothing has to wake them.
  rb.forceActivationState(DISABLE_DEACTIVATION);
}

void PhysicsWorld::UpdateBody(RigidBody& body) {
  if (body.primary_ != nullptr && body.primary_->simulated) ApplyBodySettings(*body.primary_);
}

void PhysicsWorld::UpdateTrigger(Collider& collider) {
  PhysicsProxy& p = *collider.proxy_;
  p.trigger = collider.isTrigger_;
  int flags = p.object->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  p.object->setCollisionFlags(flags | (p.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
}

void PhysicsWorld::RequestSync(Collider& collider, bool rebuildShape) {
  PhysicsProxy& p = *collider.proxy_;
  p.shapeDirty = p.shapeDirty || rebuildShape;
  if (p.body == nullptr) {
    movedStatics_.Add(collider.node());
    return;
  }
  Tracked& tracked = TrackedOf(p);
  tracked.seen = tracked.node->worldChangeCount() - 1;
}

PhysicsWorld::Tracked& PhysicsWorld::TrackedOf(const PhysicsProxy& p) { return bodies_[static_cast<std::size_t>(p.slot)]; }

// ---------------------------------------------------------------------------------------
// The step.

void PhysicsWorld::Follow(PhysicsProxy& p) {
  Vec3 scale = Abs(p.collider->node().lossyScale());
  if (p.shapeDirty || scale != p.scale) {
    std::unique_ptr<btCollisionShape> fresh = p.collider->CreateShape(scale);
    if (btRigidBody* rb = p.rigid()) {
      if (!p.outOfRange) bullet_->world.removeRigidBody(rb);
      rb->setCollisionShape(fresh.get());
      p.shape = std::move(fresh);
      ApplyBodySettings(p);
      if (!p.outOfRange) bullet_->world.addRigidBody(rb, 1, -1);
    } else {
      // Contact algorithms were made for the old shape.
      if (btBroadphaseProxy* handle = p.object->getBroadphaseHandle()) {
        bullet_->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(handle, &bullet_->dispatcher);
      }
      p.object->setCollisionShape(fresh.get());
      p.shape = std::move(fresh);
    }
    p.scale = scale;
    p.shapeDirty = false;
  }
  btTransform pose = PoseOf(*p.collider);
  p.object->setWorldTransform(pose);
  // A dynamic body moved by code is teleported and keeps its velocity; a kinematic one
  // gets the velocity of this move from Bullet in the next step.
  if (p.simulated) static_cast<btRigidBody*>(p.object.get())->setInterpolationWorldTransform(pose);
  if (WithinPhysicsRange(*p.object) == p.outOfRange) {
    if (p.outOfRange) {
      BringBackIntoRange(p);
    } else {
      TakeOutOfRange(p);
    }
    return;
  }
  if (p.object->getBroadphaseHandle() != nullptr) {
    bullet_->world.updateSingleAabb(p.object.get());
    if (p.body == nullptr) ++staticChurn_;
  } else if (p.pendingSlot >= 0) {
    ExtendPendingBounds(p);
  }
}

void PhysicsWorld::WarnOutOfRange(const PhysicsProxy& p) const {
  Vec3 at = FromBullet(p.object->getWorldTransform().getOrigin());
  Log::Warning("PhysicsWorld: the collider of \"" + p.collider->name() + "\" at (" + std::to_string(at.x) + ", " +
               std::to_string(at.y) + ", " + std::to_string(at.z) + ") reaches beyond what physics can hold (" +
               PHYSICS_RANGE_TEXT + " on each axis); it takes no part in collisions, triggers or ray casts "
               "until it is back in that range");
}

void PhysicsWorld::TakeOutOfRange(PhysicsProxy& p) {
  p.outOfRange = true;
  WarnOutOfRange(p);
  if (btRigidBody* rb = p.rigid()) {
    bullet_->world.removeRigidBody(rb);
    return;
  }
  if (p.pendingSlot >= 0) {
    auto pending = static_cast<std::size_t>(p.pendingSlot);
    pendingStatics_[pending] = pendingStatics_.back();
    pendingStatics_[pending]->pendingSlot = p.pendingSlot;
    pendingStatics_.pop_back();
    p.pendingSlot = -1;
  } else if (btBroadphaseProxy* handle = p.object->getBroadphaseHandle()) {
    bullet_->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(handle, &bullet_->dispatcher);
    bullet_->broadphase.destroyProxy(handle, &bullet_->dispatcher);
    p.object->setBroadphaseHandle(nullptr);
  }
}

void PhysicsWorld::BringBackIntoRange(PhysicsProxy& p) {
  p.outOfRange = false;
  if (btRigidBody* rb = p.rigid()) {
    bullet_->world.addRigidBody(rb, 1, -1);
    return;
  }
  // Enters with the next batch, like a new static.
  AddPending(p);
}

void PhysicsWorld::AddPending(PhysicsProxy& p) {
  p.pendingSlot = static_cast<int>(pendingStatics_.size());
  pendingStatics_.push_back(&p);
  ExtendPendingBounds(p);
}

// The box only grows until the batch enters: a ray needs a box that holds every waiting
// static, not the smallest one, and recomputing it for each ray cost a bounds computation
// per waiting static per ray.
void PhysicsWorld::ExtendPendingBounds(const PhysicsProxy& p) {
  btVector3 low;
  btVector3 high;
  p.shape->getAabb(p.object->getWorldTransform(), low, high);
  if (pendingBoundsEmpty_) {
    pendingLow_ = FromBullet(low);
    pendingHigh_ = FromBullet(high);
    pendingBoundsEmpty_ = false;
    return;
  }
  pendingLow_ = {std::min(pendingLow_.x, low.x()), std::min(pendingLow_.y, low.y()), std::min(pendingLow_.z, low.z())};
  pendingHigh_ = {std::max(pendingHigh_.x, high.x()), std::max(pendingHigh_.y, high.y()),
                  std::max(pendingHigh_.z, high.z())};
}

// Thousands of statics made in scene order lie in spatial order, and Bullet's bounding
// volume tree degenerates into a list when fed that order (slow inserts, slow queries). A
// batch enters in a scrambled but fixed order instead.
void PhysicsWorld::FlushPendingStatics() {
  if (pendingStatics_.empty()) return;
  auto scrambled = [](const PhysicsProxy* p) {
    std::uint64_t x = p->serial * 0x9E3779B97F4A7C15ull;  // a full 64-bit mix: no order survives
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  };
  std::sort(pendingStatics_.begin(), pendingStatics_.end(),
            [&](const PhysicsProxy* a, const PhysicsProxy* b) { return scrambled(a) < scrambled(b); });
  for (PhysicsProxy* p : pendingStatics_) {
    btCollisionObject& object = *p->object;
    btVector3 low;
    btVector3 high;
    p->shape->getAabb(object.getWorldTransform(), low, high);
    object.setBroadphaseHandle(bullet_->broadphase.createProxy(low, high, p->shape->getShapeType(), &object, 1, -1,
                                                               &bullet_->dispatcher));
    bullet_->world.updateSingleAabb(&object);
    MoveToRestingTree(bullet_->broadphase, *object.getBroadphaseHandle());
    p->pendingSlot = -1;
  }
  // What Bullet sets after moving leaves to its resting tree.
  bullet_->broadphase.m_fixedleft = bullet_->broadphase.m_sets[1].m_leaves;
  bullet_->broadphase.m_needcleanup = true;
  staticChurn_ += static_cast<int>(pendingStatics_.size());
  pendingStatics_.clear();
  pendingBoundsEmpty_ = true;
}

// Layers are read live wherever they decide something, so a static that changed layer
// without moving needs nothing here.
void PhysicsWorld::FollowStaticsOf(Node& node) {
  for (const auto& component : node.object().components()) {
    auto* collider = dynamic_cast<Collider*>(component.get());
    if (collider != nullptr && collider->proxy_ != nullptr && collider->proxy_->body == nullptr) {
      Follow(*collider->proxy_);
    }
  }
}

// A resting static costs nothing here: only nodes that moved since the last sync are listed.
void PhysicsWorld::SyncMoved(bool flushAllPending) {
  movedStatics_.Drain([this](Node& node) { FollowStaticsOf(node); });
  // After the sync, so new statics enter the broadphase once, in the scrambled order. A ray
  // query tests a few waiting statics itself: flushing them one probe at a time (each new
  // pickup's ground probe) fed the tree in spatial order again.
  if (flushAllPending || pendingStatics_.size() >= RAY_QUERY_PENDING_LIMIT) FlushPendingStatics();
  for (Tracked& tracked : bodies_) {
    if (tracked.node->worldChangeCount() == tracked.seen) continue;
    Follow(*tracked.proxy);
    tracked.seen = tracked.node->worldChangeCount();
  }
}

// Bullet moves statics that came to rest into its resting tree one by one, in the order they
// last moved, which after a mass move is spatial order again; new statics join it scrambled
// within a batch, but batch after batch along the scene. The tree is rebuilt once they are all
// there.
void PhysicsWorld::RebalanceAfterBursts() {
  int burst = std::max(REBALANCE_MINIMUM, static_cast<int>(statics_.size()) / 8);
  if (staticChurn_ >= burst) rebalanceCountdown_ = 2;  // Bullet moves them within two steps
  staticChurn_ = 0;
  if (rebalanceCountdown_ > 0 && --rebalanceCountdown_ == 0) {
    // Bullet's own rebuild (optimize()) joins the last 128 leaves of each branch bottom-up,
    // searching every pair for each join: 30 ms for 10,000 statics. Splitting down to a few
    // leaves takes a fraction of that for a tree nearly as quick to query.
    for (btDbvt& tree : bullet_->broadphase.m_sets) tree.optimizeTopDown(REBUILD_BOTTOM_UP_LEAVES);
  }
}

void PhysicsWorld::Step(float stepSeconds) {
  if (!(stepSeconds > 0)) return;
  if (stepSeconds != dampingStep_) {
    dampingStep_ = stepSeconds;
    for (Tracked& tracked : bodies_) {
      if (tracked.proxy->simulated) ApplyBodySettings(*tracked.proxy);
    }
  }
  SyncMoved(true);
  // Gravity goes into the velocity before Bullet applies drag, so a step is
  // v = (v + g x step) x (1 - step x drag), then x += v x step: what a trajectory preview
  // computes.
  btVector3 gravityStep = ToBullet(gravity_ * stepSeconds);
  for (Tracked& tracked : bodies_) {
    const PhysicsProxy& p = *tracked.proxy;
    if (!p.simulated || !p.body->useGravity_) continue;
    btRigidBody& rb = *p.rigid();
    rb.setLinearVelocity(rb.getLinearVelocity() + gravityStep);
  }
  bullet_->world.stepSimulation(stepSeconds, 0, stepSeconds);
  // A body the simulation carried out of range leaves before the tree is rebuilt.
  for (Tracked& tracked : bodies_) {
    PhysicsProxy& p = *tracked.proxy;
    if (p.simulated && !p.outOfRange && !WithinPhysicsRange(*p.object)) TakeOutOfRange(p);
  }
  RebalanceAfterBursts();
  WriteBackDynamic();
  DispatchTriggers();
}

void PhysicsWorld::WriteBackDynamic() {
  writeBack_.clear();
  for (Tracked& tracked : bodies_) {
    if (tracked.proxy->simulated) writeBack_.push_back({DepthOf(*tracked.node), tracked.proxy});
  }
  // Parents first, so a child's world pose is set against its parent's new pose.
  std::sort(writeBack_.begin(), writeBack_.end(), [](const WriteBack& a, const WriteBack& b) {
    return a.depth != b.depth ? a.depth < b.depth : a.proxy->serial < b.proxy->serial;
  });
  for (const WriteBack& entry : writeBack_) {
    PhysicsProxy& p = *entry.proxy;
    Node& node = p.collider->node();
    const btTransform& pose = p.object->getWorldTransform();
    Quat rotation = FromBullet(pose.getRotation());
    node.SetRotation(rotation);
    node.SetPosition(FromBullet(pose.getOrigin()) - rotation * Scale(node.lossyScale(), p.collider->center()));
  }
  for (const WriteBack& entry : writeBack_) {
    Tracked& tracked = bodies_[static_cast<std::size_t>(entry.proxy->slot)];
    tracked.seen = tracked.node->worldChangeCount();
  }
}

bool PhysicsWorld::Reports(const Ref<Collider>& collider, std::uint64_t serial) {
  const Collider* c = collider.get();
  return c != nullptr && c->proxy_ != nullptr && c->proxy_->serial == serial && !c->isDestroying() &&
         !c->object().isDestroying();
}

void PhysicsWorld::DispatchTriggers() {
  // Collect first: hooks may disable colliders, which frees their contact data.
  pairs_.clear();
  btCollisionDispatcher& dispatcher = bullet_->dispatcher;
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
    const PhysicsProxy& a = ProxyOf(manifold->getBody0());
    const PhysicsProxy& b = ProxyOf(manifold->getBody1());
    if (!a.trigger && !b.trigger) continue;
    // Contact points within Bullet's breaking distance are kept too; only touching ones count.
    bool touching = false;
    for (int j = 0; j < manifold->getNumContacts() && !touching; ++j) {
      touching = manifold->getContactPoint(j).getDistance() <= 0;
    }
    if (!touching) continue;
    const PhysicsProxy& first = a.serial < b.serial ? a : b;
    const PhysicsProxy& second = a.serial < b.serial ? b : a;
    pairs_.push_back({first.serial, second.serial, Ref<Collider>(first.collider), Ref<Collider>(second.collider)});
  }
  auto before = [](const TriggerPair& x, const TriggerPair& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  };
  std::sort(pairs_.begin(), pairs_.end(), before);

  for (const TriggerPair& pair : pairs_) {
    bool begin = !std::binary_search(previousPairs_.begin(), previousPairs_.end(), pair, before);
    CallTriggerHooks(pair.a, pair.first, pair.b, pair.second, begin);
    CallTriggerHooks(pair.b, pair.second, pair.a, pair.first, begin);
  }
  std::swap(pairs_, previousPairs_);
}

void PhysicsWorld::CallTriggerHooks(const Ref<Collider>& self, std::uint64_t selfSerial, const Ref<Collider>& other,
                                    std::uint64_t otherSerial, bool begin) {
  if (!Reports(self, selfSerial) || !Reports(other, otherSerial)) return;
  // A hook may switch either collider off or destroy its object: the overlap ends there.
  world_.CallTriggerHooks(self->object(), *other, begin,
                          [&] { return Reports(self, selfSerial) && Reports(other, otherSerial); });
}

// ---------------------------------------------------------------------------------------
// Queries.

std::optional<RaycastHit> PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                                std::uint32_t layerMask) {
  float length = direction.Length();
  if (!(length > 1e-9f) || !(maxDistance >= 0) || layerMask == 0 || colliderCount() == 0) return std::nullopt;
  Vec3 unit = direction / length;
  SyncMoved(false);
  // The broadphase needs a finite segment: it ends where the ray leaves the box around everything.
  btVector3 low;
  btVector3 high;
  bullet_->broadphase.getBroadphaseAabb(low, high);
  if (!pendingStatics_.empty()) {
    low.setMin(ToBullet(pendingLow_));
    high.setMax(ToBullet(pendingHigh_));
  }
  btVector3 from = ToBullet(origin);
  btVector3 farthest(std::max(std::fabs(low.x() - from.x()), std::fabs(high.x() - from.x())),
                     std::max(std::fabs(low.y() - from.y()), std::fabs(high.y() - from.y())),
                     std::max(std::fabs(low.z() - from.z()), std::fabs(high.z() - from.z())));
  float distance = std::min(maxDistance, farthest.length() + 1);
  btVector3 to = ToBullet(origin + unit * distance);
  RayQuery query(from, ToBullet(direction), distance, layerMask, queriesHitTriggers_);
  bullet_->broadphase.rayTest(from, to, query);
  for (const PhysicsProxy* pending : pendingStatics_) query.Consider(*pending->object);
  if (!query.best) return std::nullopt;
  RaycastHit hit;
  hit.point = query.best->point;
  hit.normal = query.best->normal;
  hit.distance = static_cast<float>(query.best->distance);
  hit.collider = Ref<Collider>(query.bestProxy->collider);
  return hit;
}

}  // namespace engine
