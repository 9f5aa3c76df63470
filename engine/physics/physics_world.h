#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <filesystem>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/physics/collision_matrix.h"
#include "engine/ref.h"
#include "engine/result.h"

namespace engine {

class World;
class Component;
class Object;
class Collider;
class RigidBody;
namespace detail {
struct PhysicsProxy;
}

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Ref<Collider> collider;
};

// The world's physics on Bullet: colliders, rigid bodies, triggers, ray casts and the layer
// collision matrix (assets/physics.json). See docs/physics.md.
class PhysicsWorld {
 public:
  static constexpr std::uint32_t ALL_LAYERS = 0xFFFFFFFFu;
  static constexpr int DEFAULT_SOLVER_VELOCITY_ITERATIONS = 6;
  static constexpr Vec3 DEFAULT_GRAVITY{0, -9.81f, 0};

  explicit PhysicsWorld(World& world);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // One fixed step: colliders follow nodes that moved, the simulation runs, dynamic bodies
  // write their pose to their nodes, then OnTriggerBegin / OnTriggerStay are called.
  void Step(float stepSeconds);

  Vec3 gravity() const { return gravity_; }
  void SetGravity(Vec3 gravity);
  // The contact solver's iterations per step.
  int defaultSolverVelocityIterations() const { return solverIterations_; }
  void SetDefaultSolverVelocityIterations(int count);
  // Whether ray casts hit trigger colliders; on by default.
  bool queriesHitTriggers() const { return queriesHitTriggers_; }
  void SetQueriesHitTriggers(bool hit) { queriesHitTriggers_ = hit; }

  // The nearest collider on a layer of `layerMask` (bit n: layer n) that the ray from
  // `origin` along `direction` meets within `maxDistance` (infinity: no limit), with the exact
  // point, normal and distance on its box, sphere or capsule. A zero direction or a negative
  // distance hits nothing; a collider the ray starts inside is not hit.
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                    std::uint32_t layerMask = ALL_LAYERS);

  bool LayersCollide(int a, int b) const { return matrix_.Collide(a, b); }
  // Reads the collision matrix again from a physics.json file; on a problem the matrix in use
  // stays and the error says file, where and what. Pairs met from then on follow it.
  Result<void> ReloadCollisionMatrix(const std::filesystem::path& file);
  // Layers outside 0-31 are refused with an error.
  void SetLayerCollision(int a, int b, bool collide);

  // Colliders in the physics world now (enabled, on active objects).
  int colliderCount() const { return static_cast<int>(statics_.size() + bodies_.size()); }

 private:
  friend class Collider;
  friend class RigidBody;
  struct Bullet;
  struct PairFilter;
  struct RayQuery;

  // A body's collider, compared with its node every step (bodies are few).
  struct Tracked {
    const Node* node;
    std::uint32_t seen;  // the node's worldChangeCount when the collider last followed it
    detail::PhysicsProxy* proxy;
  };
  struct TriggerPair {
    std::uint64_t first;  // the lower serial
    std::uint64_t second;
    Ref<Collider> a;
    Ref<Collider> b;
  };
  struct WriteBack {
    int depth;
    detail::PhysicsProxy* proxy;
  };

  // Called by colliders and bodies.
  void Add(Collider& collider);
  void Remove(Collider& collider);
  void RequestSync(Collider& collider, bool rebuildShape);
  void UpdateTrigger(Collider& collider);
  void RebuildObject(Object& object);
  void UpdateBody(RigidBody& body);

  void Register(Collider& collider, std::uint64_t serial);
  void Unregister(Collider& collider);
  Tracked& TrackedOf(const detail::PhysicsProxy& proxy);
  void AddPending(detail::PhysicsProxy& proxy);
  void ExtendPendingBounds(const detail::PhysicsProxy& proxy);
  void FlushPendingStatics();
  void TakeOutOfRange(detail::PhysicsProxy& proxy);
  void BringBackIntoRange(detail::PhysicsProxy& proxy);
  void WarnOutOfRange(const detail::PhysicsProxy& proxy) const;
  void Follow(detail::PhysicsProxy& proxy);
  void FollowStaticsOf(Node& node);
  void SyncMoved(bool flushAllPending);
  void RebalanceAfterBursts();
  void WriteBackDynamic();
  void DispatchTriggers();
  void CallTriggerHooks(const Ref<Collider>& self, std::uint64_t selfSerial, const Ref<Collider>& other,
                        std::uint64_t otherSerial, bool begin);
  void ApplyBodySettings(detail::PhysicsProxy& proxy);
  bool PairInteracts(const detail::PhysicsProxy& a, const detail::PhysicsProxy& b) const;
  static bool Reports(const Ref<Collider>& collider, std::uint64_t serial);

  World& world_;
  std::unique_ptr<Bullet> bullet_;
  CollisionMatrix matrix_;
  Vec3 gravity_ = DEFAULT_GRAVITY;
  int solverIterations_ = DEFAULT_SOLVER_VELOCITY_ITERATIONS;
  bool queriesHitTriggers_ = true;
  float dampingStep_ = 0;  // the step length the bodies' damping was computed for
  std::uint64_t nextSerial_ = 1;

  // Statics cost nothing at rest: their nodes are watched and only the moved ones are
  // visited, in the next step or query.
  std::vector<detail::PhysicsProxy*> statics_;
  MovedNodes movedStatics_;
  // New statics enter the broadphase in a batch at the next step or query (see .cpp).
  std::vector<detail::PhysicsProxy*> pendingStatics_;
  Vec3 pendingLow_;  // a box holding every waiting static (see ExtendPendingBounds)
  Vec3 pendingHigh_;
  bool pendingBoundsEmpty_ = true;
  int staticChurn_ = 0;  // statics that entered or moved in the broadphase this step
  int rebalanceCountdown_ = 0;
  std::vector<Tracked> bodies_;
  // Reused every step.
  std::vector<TriggerPair> pairs_;
  std::vector<TriggerPair> previousPairs_;
  std::vector<WriteBack> writeBack_;
};

}  // namespace engine
