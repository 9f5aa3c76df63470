/*
 * Runs a World with its physics and checks what game code sees of it: trigger callbacks, ray hits,
 * statics that move, falling bodies and colliders placed too far out. Make gives an object a
 * TriggerLog that writes into the shared events_ vector. Step() clears that vector, runs one frame
 * of STEP seconds and returns what was heard. Trigger events need such a step, whereas a ray cast
 * brings moved colliders up to date itself and can be asked at any time. Many tests therefore
 * change a node, collider or layer and then step, cast or do both.
 */
#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/scene_file.h"
#include "engine/world.h"

namespace engine {
namespace {

// Writes "<object> begin|stay <other object>" for each trigger callback it receives.
struct TriggerLog : Component {
  // Not owned. It has to be set before the first callback, which Make does straight after adding
  // the component.
  std::vector<std::string>* events = nullptr;
  void OnTriggerBegin(Component& other) override { events->push_back(name() + " begin " + other.name()); }
  void OnTriggerStay(Component& other) override { events->push_back(name() + " stay " + other.name()); }
};

// Moves its node by code during each physics step.
struct StepMover : Component {
  // An offset for each step, not a speed: 0.5 moves the node by 0.5 every physics step, whatever
  // the step's length.
  Vec3 stepOffset;
  void OnPhysicsStep() override { node().Translate(stepOffset); }
};

// Switches the other collider off when an overlap begins, as a one-shot pickup does.
struct DisableOther : Component {
  void OnTriggerBegin(Component& other) override { other.SetEnabled(false); }
};

// Casts a ray straight down in its creation step, as a component setting itself on the ground does.
struct GroundProbeAtCreation : Component {
  std::optional<RaycastHit> hit;
  void OnCreate() override { hit = world().physics().Raycast(node().position(), {0, -1, 0}, 100); }
};

// Equal to the default fixed step, which SettingsHaveTheirDefaults checks, so that one frame of
// this length stands for one physics step. Predicted counts its steps on that basis.
constexpr float STEP = 0.02f;

class PhysicsWorldTest : public ::testing::Test {
 protected:
  // Settings() reads dataDir_, so dataDir_ has to stay declared before world_.
  PhysicsWorldTest()
      : dataDir_(std::filesystem::temp_directory_path() / ("ember-physics-" + std::to_string(::getpid()))),
        world_(Settings()) {}
  ~PhysicsWorldTest() override { std::filesystem::remove_all(dataDir_); }
  WorldSettings Settings() {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = dataDir_;
    return s;
  }
  // The TriggerLog goes on before anything a test adds later, so it hears an event ahead of the
  // other components on the object. ColliderSwitchedOffByAHookEndsThePairThere depends on this
  // order.
  Object& Make(const char* name, Vec3 position, int layer = 0) {
    Object& o = world_.CreateObject(name);
    o.SetLayer(layer);
    o.node().SetPosition(position);
    o.AddComponent<TriggerLog>().events = &events_;
    return o;
  }
  SphereCollider& Sphere(Object& o, float radius, bool trigger = false) {
    auto& s = o.AddComponent<SphereCollider>();
    s.SetRadius(radius);
    s.SetIsTrigger(trigger);
    return s;
  }
  BoxCollider& Box(Object& o, Vec3 size, bool trigger = false) {
    auto& b = o.AddComponent<BoxCollider>();
    b.SetSize(size);
    b.SetIsTrigger(trigger);
    return b;
  }
  // Gives an object the body that a trigger pair needs while leaving its movement to code: gravity
  // does not move it.
  RigidBody& Kinematic(Object& o) {
    auto& body = o.AddComponent<RigidBody>();
    body.SetIsKinematic(true);
    return body;
  }
  // Returns a copy, so a result that a test keeps is not changed by the next step.
  std::vector<std::string> Step() {
    events_.clear();
    world_.Frame(STEP);
    return events_;
  }
  using Events = std::vector<std::string>;

  std::filesystem::path dataDir_;
  std::vector<std::string> events_;  // outlives nothing: the world below goes first
  World world_;
};

TEST_F(PhysicsWorldTest, TriggerBeginsThenStaysOnBothObjectsAcrossLayers) {
  // The sphere reaches x = 0.5 and the box starts at 0.6 - 0.25 = 0.35, so the two overlap.
  Object& lighter = Make("lighter", {0, 0, 0}, 8);
  Kinematic(lighter);
  Sphere(lighter, 0.5f, true);
  Object& pickup = Make("pickup", {0.6f, 0, 0}, 12);
  Box(pickup, {0.5f, 0.5f, 0.5f});
  EXPECT_EQ(Step(), (Events{"lighter begin pickup", "pickup begin lighter"}));
  EXPECT_EQ(Step(), (Events{"lighter stay pickup", "pickup stay lighter"}));
  lighter.node().SetPosition({5, 0, 0});
  // Parting leaves no entry because TriggerLog records no end. That the next contact reports a
  // begin, not a stay, shows that the pair was dropped in between.
  EXPECT_EQ(Step(), Events{});
  lighter.node().SetPosition({0, 0, 0});
  EXPECT_EQ(Step(), (Events{"lighter begin pickup", "pickup begin lighter"}));
}

TEST_F(PhysicsWorldTest, TriggerNeedsATriggerAndABody) {
  // A pair reports when at least one side is a trigger and at least one side has a body; one
  // object may supply both. The last three cases each lack one of the two.
  const struct {
    const char* name;
    bool firstTrigger, firstBody, secondTrigger, secondBody;
    bool reports;
  } cases[] = {
      {"kinematic trigger, static solid", true, true, false, false, true},
      {"kinematic solid, static trigger", false, true, true, false, true},
      {"two kinematic triggers", true, true, true, true, true},
      {"static trigger, static solid", true, false, false, false, false},
      {"two static triggers", true, false, true, false, false},
      {"kinematic solid, static solid", false, true, false, false, false},
  };
  // Each case gets its own place, ten units further on, so that it cannot touch the pair destroyed
  // just before. Within a case the centres are 0.6 apart and the radii add up to 1, so the shapes
  // overlap.
  float x = 0;
  for (const auto& c : cases) {
    Object& a = Make("a", {x, 0, 0});
    if (c.firstBody) Kinematic(a);
    Sphere(a, 0.5f, c.firstTrigger);
    Object& b = Make("b", {x + 0.6f, 0, 0});
    if (c.secondBody) Kinematic(b);
    Sphere(b, 0.5f, c.secondTrigger);
    EXPECT_EQ(Step(), (c.reports ? Events{"a begin b", "b begin a"} : Events{})) << c.name;
    a.Destroy();
    b.Destroy();
    x += 10;
  }
}

TEST_F(PhysicsWorldTest, CollisionMatrixSilencesExcludedLayerPairs) {
  Object& lighter = Make("lighter", {0, 0, 0}, 8);
  Kinematic(lighter);
  Sphere(lighter, 0.5f, true);
  Object& enemy = Make("enemy", {0.6f, 0, 0}, 9);
  Sphere(enemy, 0.5f);
  world_.physics().SetLayerCollision(8, 9, false);
  EXPECT_EQ(Step(), Events{});
  // The pair is given the other way round from the call above, which checks that the order of the
  // layers does not matter here either.
  world_.physics().SetLayerCollision(9, 8, true);
  EXPECT_EQ(Step(), (Events{"lighter begin enemy", "enemy begin lighter"}));
  // The two already overlap, so without the new exclusion this step would still report them.
  enemy.SetLayer(12);
  world_.physics().SetLayerCollision(8, 12, false);
  EXPECT_EQ(Step(), Events{});
}

TEST_F(PhysicsWorldTest, OverlapIsExactNotBoundingBoxes) {
  Object& wall = Make("wall", {0, 0, 0});
  Box(wall, {1, 1, 1});
  // Off the cube's edge at (0.5, 0.5): the bounds overlap by far, the shapes are 0.01 apart,
  // closer than the distance at which Bullet keeps contact points.
  Object& sensor = Make("sensor", {0.85f, 0.85f, 0});
  Kinematic(sensor);
  Sphere(sensor, 0.485f, true);
  EXPECT_EQ(Step(), Events{});
  // The second step checks that nothing kept from the first one turns into a late begin.
  EXPECT_EQ(Step(), Events{});
  // The edge is now 0.33 away on both axes, about 0.467 in all, which is less than the radius of
  // 0.485. Before, it was 0.35 on both, about 0.495.
  sensor.node().SetPosition({0.83f, 0.83f, 0});
  EXPECT_EQ(Step(), (Events{"wall begin sensor", "sensor begin wall"}));
}

TEST_F(PhysicsWorldTest, ColliderMovedInPhysicsStepFollowsBeforeTheOverlapTest) {
  const struct {
    const char* name;
    // When the mover has no body the gate gets one, so the pair can report in both cases and what
    // differs is the kind of collider that moves.
    bool moverHasBody;
  } cases[] = {{"kinematic mover", true}, {"static mover", false}};
  float z = 0;
  for (const auto& c : cases) {
    Object& gate = Make("gate", {0, 0, z});
    if (!c.moverHasBody) Kinematic(gate);
    Box(gate, {1, 1, 1}, true);
    // The sphere reaches x = -0.8 and the gate starts at -0.5, so at first there is a gap of 0.3.
    // One offset of 0.5 brings the sphere to -0.3, inside the gate. An overlap test that ran on
    // the old pose would report nothing in that step.
    Object& mover = Make("mover", {-1.3f, 0, z});
    if (c.moverHasBody) Kinematic(mover);
    Sphere(mover, 0.5f);
    EXPECT_EQ(Step(), Events{}) << c.name;
    mover.AddComponent<StepMover>().stepOffset = {0.5f, 0, 0};
    // Entered the frame after: OnStart runs before the steps, so the move happens this step.
    EXPECT_EQ(Step(), (Events{"gate begin mover", "mover begin gate"})) << c.name;
    gate.Destroy();
    mover.Destroy();
    z += 10;
  }
}

TEST_F(PhysicsWorldTest, SwitchedOffCollidersStopReportingAndLeaveTheWorld) {
  const struct {
    const char* name;
    void (*switchOff)(Object& pickup, Collider& collider);
    void (*switchOn)(Object& pickup, Collider& collider);
  } cases[] = {
      {"disabled collider", [](Object&, Collider& c) { c.SetEnabled(false); },
       [](Object&, Collider& c) { c.SetEnabled(true); }},
      {"deactivated object", [](Object& o, Collider&) { o.SetActive(false); },
       [](Object& o, Collider&) { o.SetActive(true); }},
      {"destroyed object", [](Object& o, Collider&) { o.Destroy(); }, nullptr},
  };
  for (const auto& c : cases) {
    Object& lighter = Make("lighter", {0, 0, 0});
    Kinematic(lighter);
    Sphere(lighter, 0.5f, true);
    Object& pickup = Make("pickup", {0.6f, 0, 0});
    Collider& collider = Sphere(pickup, 0.5f);
    EXPECT_EQ(Step().size(), 2u) << c.name;
    // The count drops when a collider is switched off, even though its object may still exist.
    EXPECT_EQ(world_.physics().colliderCount(), 2) << c.name;
    c.switchOff(pickup, collider);
    EXPECT_EQ(Step(), Events{}) << c.name;
    EXPECT_EQ(world_.physics().colliderCount(), 1) << c.name;
    // A destroyed object has no way back, so its switchOn is null. After that step pickup and
    // collider must not be used again, and the guard keeps them out of reach. In the other cases,
    // switching on starts a new pair with a begin.
    if (c.switchOn != nullptr) {
      c.switchOn(pickup, collider);
      EXPECT_EQ(Step(), (Events{"lighter begin pickup", "pickup begin lighter"})) << c.name;
      pickup.Destroy();
    }
    lighter.Destroy();
    // Lets the destruction take effect, so that the next case starts from an empty world and the
    // count after the loop is 0.
    Step();
  }
  EXPECT_EQ(world_.physics().colliderCount(), 0);
}

TEST_F(PhysicsWorldTest, ColliderSwitchedOffByAHookEndsThePairThere) {
  Object& lighter = Make("lighter", {0, 0, 0});
  Kinematic(lighter);
  Sphere(lighter, 0.5f, true);
  lighter.AddComponent<DisableOther>();
  Object& pickup = Make("pickup", {0.6f, 0, 0});
  // The reference stays usable after the step, because the hook disables the collider without
  // removing it.
  Collider& collider = Sphere(pickup, 0.5f);
  // The log runs before the disabler on the lighter; the pickup hears nothing.
  EXPECT_EQ(Step(), Events{"lighter begin pickup"});
  EXPECT_FALSE(collider.enabled());
  EXPECT_EQ(Step(), Events{});
}

class RaycastTest : public PhysicsWorldTest {
 protected:
  // A ground slab (layer 10, top at y = 0), a crate above it (layer 0, top at y = 2) and a
  // trigger volume above both (top at y = 4).
  RaycastTest() {
    // The three boxes are on different layers, so a mask with a single bit picks one of them out
    // of the same downward ray.
    ground_ = &Box(Make("ground", {0, -0.5f, 0}, 10), {10, 1, 10});
    crate_ = &Box(Make("crate", {0, 1.5f, 0}), {1, 1, 1});
    trigger_ = &Box(Make("volume", {0, 3.5f, 0}, 16), {1, 1, 1}, true);
  }
  Collider* ground_;
  Collider* crate_;
  Collider* trigger_;
};

TEST_F(RaycastTest, NearestHitWithinLengthAndMask) {
  const float INF = std::numeric_limits<float>::infinity();
  // The rays start at y = 10, so the top of the ground is exactly 10 away: a length of 9.9 falls
  // short and 10.01 reaches it. A layer outside the mask does not block the ray, which is how it
  // gets through the volume and the crate.
  const struct {
    const char* name;
    float maxDistance;
    std::uint32_t mask;
    const char* hit;  // null: none
    float y;
  } cases[] = {
      {"everything: the trigger first", INF, PhysicsWorld::ALL_LAYERS, "volume", 4},
      {"ground only", INF, 1u << 10, "ground", 0},
      {"default layer only", 10000, 1u << 0, "crate", 2},
      {"too short for the ground", 9.9f, 1u << 10, nullptr, 0},
      {"just long enough", 10.01f, 1u << 10, "ground", 0},
      {"empty mask", INF, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    // The direction has length 2 on purpose. Distances and the maximum length are in world units
    // and not in multiples of the direction, so a hit at y = 4 is still 6 away.
    std::optional<RaycastHit> hit = world_.physics().Raycast({0, 10, 0}, {0, -2, 0}, c.maxDistance, c.mask);
    ASSERT_EQ(hit.has_value(), c.hit != nullptr) << c.name;
    if (!hit) continue;
    ASSERT_NE(hit->collider.get(), nullptr) << c.name;
    EXPECT_EQ(hit->collider->name(), c.hit) << c.name;
    EXPECT_NEAR(hit->point.y, c.y, 1e-3f) << c.name;
    EXPECT_NEAR(hit->distance, 10 - c.y, 1e-3f) << c.name;
    EXPECT_NEAR(hit->normal.y, 1, 1e-3f) << c.name;
  }
}

TEST_F(RaycastTest, TriggerSettingDecidesWhetherTriggersAreHit) {
  EXPECT_TRUE(world_.physics().queriesHitTriggers());
  world_.physics().SetQueriesHitTriggers(false);
  auto hit = world_.physics().Raycast({0, 10, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider.get(), crate_);
  // The volume is the sole collider on layer 16, so with triggers left out the ray finds nothing.
  EXPECT_FALSE(world_.physics().Raycast({0, 10, 0}, {0, -1, 0}, 100, 1u << 16).has_value());
  // A direction of length zero gives no hit.
  EXPECT_FALSE(world_.physics().Raycast({0, 10, 0}, {0, 0, 0}, 100).has_value());
}

TEST_F(RaycastTest, MovedAndRescaledStaticsAreHitWhereTheyAreNow) {
  // No step in between: the query brings moved colliders up to date itself.
  crate_->node().SetPosition({3, 1.5f, 0});
  auto hit = world_.physics().Raycast({3, 10, 0}, {0, -1, 0}, 100, 1u << 0);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 2, 1e-3f);
  // The crate is 1 high and centred at 1.5. Scaled by 3 it reaches from 0 to 3, so the top moves
  // from 2 to 3 although the centre stays put.
  crate_->node().SetLocalScale({1, 3, 1});
  hit = world_.physics().Raycast({3, 10, 0}, {0, -1, 0}, 100, 1u << 0);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 3, 1e-3f);
  // Nothing may remain where the crate stood before it was moved.
  EXPECT_FALSE(world_.physics().Raycast({0, 10, 0}, {0, -1, 0}, 100, 1u << 0).has_value());
}

// Hits are exact on the true shape, not Bullet's approximation of it: a ground probe over a
// long track must not bob.
TEST_F(PhysicsWorldTest, RayHitsAreExactOnEachShape) {
  // The sine and cosine of 45 degrees, about 0.7071. The tilted box has a half side of 1, so its
  // upper edge lies at 1.4142; at x = 0.5 the surface is 0.5 lower, at 0.9142, and its normal has
  // 0.7071 on both x and y.
  const float ROOT_HALF = std::sqrt(0.5f);
  // Scale applies to the shape as well. The sphere of radius 0.5 at scale 2 has radius 1, so 0.6
  // off centre its surface is 0.8 above the centre, at y = 1.8. The lying capsule is 4 long with
  // radius 0.25, so its cap is centred at x = 1.75. At x = 1.9 that is 0.15 off, the surface is
  // 0.2 above the axis at y = 0.45, and the normal is 0.15 / 0.25 = 0.6 and 0.2 / 0.25 = 0.8.
  const struct {
    const char* name;
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    int shape;  // 0 box, 1 sphere, 2 capsule
    Vec3 size;  // box: size; sphere: x = radius; capsule: radius, height, direction
    Vec3 origin;
    Vec3 direction;
    Vec3 point;
    Vec3 normal;
  } cases[] = {
      {"long ground box, middle", {0, -0.5f, 0}, {}, {1, 1, 1}, 0, {300, 1, 25}, {0, 500, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}},
      // Where Bullet's convex ray test lands 2 to 4 cm above the top.
      {"long ground box, far along", {0, -0.5f, 0}, {}, {1, 1, 1}, 0, {300, 1, 25}, {-130.750107f, 500, 9.91999912f},
       {0, -1, 0}, {-130.750107f, 0, 9.91999912f}, {0, 1, 0}},
      {"long ground box, near its end", {0, -0.5f, 0}, {}, {1, 1, 1}, 0, {300, 1, 25}, {-138.78006f, 500, 11.289999f},
       {0, -1, 0}, {-138.78006f, 0, 11.289999f}, {0, 1, 0}},
      {"long ground box, scaled", {0, -1, 0}, {}, {30, 2, 5}, 0, {10, 1, 5}, {-141, 500, 9}, {0, -1, 0}, {-141, 0, 9}, {0, 1, 0}},
      {"long ground box, its end from the side", {0, -0.5f, 0}, {}, {1, 1, 1}, 0, {300, 1, 25}, {500, -0.2f, 3}, {-1, 0, 0},
       {150, -0.2f, 3}, {1, 0, 0}},
      {"box turned along z", {0, -0.5f, 0}, Quat::AngleAxis(90, {0, 1, 0}), {1, 1, 1}, 0, {300, 1, 25}, {3, 500, 140},
       {0, -1, 0}, {3, 0, 140}, {0, 1, 0}},
      {"box tilted onto an edge", {0, 0, 0}, Quat::AngleAxis(45, {0, 0, 1}), {1, 1, 1}, 0, {2, 2, 2}, {0.5f, 500, 0},
       {0, -1, 0}, {0.5f, 2 * ROOT_HALF - 0.5f, 0}, {ROOT_HALF, ROOT_HALF, 0}},
      {"sphere top", {3, 1, 2}, {}, {2, 2, 2}, 1, {0.5f, 0, 0}, {3, 500, 2}, {0, -1, 0}, {3, 2, 2}, {0, 1, 0}},
      {"sphere off centre", {3, 1, 2}, {}, {2, 2, 2}, 1, {0.5f, 0, 0}, {3.6f, 500, 2}, {0, -1, 0}, {3.6f, 1.8f, 2},
       {0.6f, 0.8f, 0}},
      {"upright capsule top", {0, 1.5f, 0}, {}, {1, 1, 1}, 2, {0.5f, 3, 1}, {0, 500, 0}, {0, -1, 0}, {0, 3, 0}, {0, 1, 0}},
      {"lying capsule, straight part", {0, 0.25f, 0}, {}, {1, 1, 1}, 2, {0.25f, 4, 0}, {1, 500, 0}, {0, -1, 0},
       {1, 0.5f, 0}, {0, 1, 0}},
      {"lying capsule, end cap", {0, 0.25f, 0}, {}, {1, 1, 1}, 2, {0.25f, 4, 0}, {1.9f, 500, 0}, {0, -1, 0},
       {1.9f, 0.45f, 0}, {0.6f, 0.8f, 0}},
      {"capsule along z, end on", {0, 0.25f, 0}, {}, {1, 1, 1}, 2, {0.25f, 4, 2}, {0, 0.25f, -500}, {0, 0, 1},
       {0, 0.25f, -2}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    Object& o = Make(c.name, c.position, 20);
    o.node().SetRotation(c.rotation);
    o.node().SetLocalScale(c.scale);
    if (c.shape == 0) Box(o, c.size);
    if (c.shape == 1) Sphere(o, c.size.x);
    if (c.shape == 2) {
      auto& capsule = o.AddComponent<CapsuleCollider>();
      capsule.SetRadius(c.size.x);
      capsule.SetHeight(c.size.y);
      capsule.SetDirection(static_cast<int>(c.size.z));
    }
    std::optional<RaycastHit> hit = world_.physics().Raycast(c.origin, c.direction, 1000, 1u << 20);
    ASSERT_TRUE(hit.has_value()) << c.name;
    EXPECT_NEAR(hit->point.x, c.point.x, 1e-4f) << c.name;
    EXPECT_NEAR(hit->point.y, c.point.y, 1e-4f) << c.name;
    EXPECT_NEAR(hit->point.z, c.point.z, 1e-4f) << c.name;
    EXPECT_NEAR(hit->distance, Distance(c.origin, c.point), 1e-4f) << c.name;
    EXPECT_NEAR(hit->normal.x, c.normal.x, 1e-4f) << c.name;
    EXPECT_NEAR(hit->normal.y, c.normal.y, 1e-4f) << c.name;
    EXPECT_NEAR(hit->normal.z, c.normal.z, 1e-4f) << c.name;
    // The shapes share the same space and layer 20, so each has to be gone before the next ray is
    // cast.
    o.SetActive(false);
  }
}

TEST_F(PhysicsWorldTest, RaysMissBesideShapesAndFromInsideThem) {
  Object& ground = Make("ground", {0, -0.5f, 0}, 0);
  ground.node().SetRotation(Quat::AngleAxis(90, {0, 1, 0}));  // 300 along z, 25 along x
  Box(ground, {300, 1, 25});
  Sphere(Make("ball", {0, 5, 0}, 1), 1);
  PhysicsWorld& physics = world_.physics();
  // With the rotation left out, the box would reach x = 150 and this ray would hit it. Turned, it
  // ends at x = 12.5.
  EXPECT_FALSE(physics.Raycast({140, 500, 0}, {0, -1, 0}, 1000, 1u << 0).has_value()) << "beside the turned box";
  EXPECT_FALSE(physics.Raycast({1.01f, 500, 0}, {0, -1, 0}, 1000, 1u << 1).has_value()) << "beside the sphere";
  // A ray that starts inside a shape does not hit that shape, only what lies beyond.
  auto fromBall = physics.Raycast({0, 5, 0}, {0, -1, 0}, 1000);
  ASSERT_TRUE(fromBall.has_value());
  EXPECT_EQ(fromBall->collider->name(), "ground");
  EXPECT_NEAR(fromBall->point.y, 0, 1e-4f);
  EXPECT_FALSE(physics.Raycast({0, -0.5f, 0}, {0, 1, 0}, 1000, 1u << 0).has_value()) << "up out of the ground";
  // The length is exact too.
  EXPECT_FALSE(physics.Raycast({0, 500, 20}, {0, -1, 0}, 499.999f).has_value());
  // The top of the ground is 500 below the start, so the two lengths lie a thousandth to either
  // side of it. At z = 20 the ray is clear of the ball.
  EXPECT_TRUE(physics.Raycast({0, 500, 20}, {0, -1, 0}, 500.001f).has_value());
}

// Bullet finds the candidates; the exact distances decide which is nearest, even where its
// approximate hits would rank them the other way.
TEST_F(PhysicsWorldTest, NearestOfOverlappingCandidatesByExactDistance) {
  const struct {
    const char* name;
    float plateTop;  // a small plate sunk into the long ground, whose top is at 0
    const char* nearest;
    float y;
  } cases[] = {
      {"plate a centimetre above the ground", 0.01f, "plate", 0.01f},
      {"plate a few millimetres above", 0.003f, "plate", 0.003f},
      {"plate just below the ground", -0.003f, "ground", 0},
  };
  Box(Make("ground", {0, -0.5f, 0}, 10), {300, 1, 25});
  for (const auto& c : cases) {
    // The plate is 1 high, so its centre goes half a unit below the wanted top: a top of 0.01 puts
    // the centre at -0.49.
    Object& plate = Make("plate", {90, c.plateTop - 0.5f, 4}, 10);
    Box(plate, {2, 1, 2});
    auto hit = world_.physics().Raycast({90.3f, 500, 4.1f}, {0, -1, 0}, 1000, 1u << 10);
    ASSERT_TRUE(hit.has_value()) << c.name;
    EXPECT_EQ(hit->collider->name(), c.nearest) << c.name;
    EXPECT_NEAR(hit->point.y, c.y, 1e-4f) << c.name;
    // A plate left active would reach higher than the next one, whose case would then find the
    // wrong surface.
    plate.SetActive(false);
  }
}

// Statics are not polled: each way a node's world pose can change must reach the physics
// world by the next step.
TEST_F(PhysicsWorldTest, RestingStaticFollowsEveryWayItsNodeMoves) {
  // The nodes form the chain grand, base, crate. 5 - 5 puts base at x = 0, and the crate starts
  // above it. References suffice because the objects live until the end of the loop body.
  struct Scene {
    Object& grand;  // at (5, 0, 0)
    Object& base;   // local (-5, 0, 0)
    Object& crate;  // local (0, 0.5, 0): a unit box with its top at 1 over x = 0
    Object& other;  // at (10, 0, 0)
  };
  // A move of any node in the chain has to carry the crate to x = 10. Turning grand by 180 degrees
  // swings base from 5 left of it to 5 right of it, so 5 + 5 = 10. In the last case the crate
  // keeps its local pose under the new parent, so local x = 0 becomes 10.
  const struct {
    const char* name;
    void (*move)(Scene&);  // puts the crate over x = 10
  } cases[] = {
      {"node moved", [](Scene& s) { s.crate.node().SetPosition({10, 0.5f, 0}); }},
      {"parent moved", [](Scene& s) { s.base.node().SetPosition({10, 0, 0}); }},
      {"grandparent turned", [](Scene& s) { s.grand.node().SetRotation(Quat::AngleAxis(180, {0, 1, 0})); }},
      {"moved three times, read in between",
       [](Scene& s) {
         // The reads between the moves belong to the case: working out the world pose half-way
         // must not hide the moves that follow.
         s.crate.node().SetPosition({3, 0.5f, 0});
         (void)s.crate.node().position();
         s.base.node().SetPosition({-7, 0, 0});
         (void)s.crate.node().position();
         s.crate.node().SetPosition({10, 0.5f, 0});
       }},
      {"moved, then switched off and on",
       [](Scene& s) {
         // The collider leaves and comes back before any step has seen the move, so it has to
         // return at the new pose.
         s.crate.node().SetPosition({10, 0.5f, 0});
         s.crate.GetComponent<BoxCollider>()->SetEnabled(false);
         s.crate.GetComponent<BoxCollider>()->SetEnabled(true);
       }},
      {"switched off, moved, switched on",
       [](Scene& s) {
         s.crate.GetComponent<BoxCollider>()->SetEnabled(false);
         s.crate.node().SetPosition({10, 0.5f, 0});
         s.crate.GetComponent<BoxCollider>()->SetEnabled(true);
       }},
      {"given another parent", [](Scene& s) { s.crate.node().SetParent(&s.other.node(), false); }},
  };
  for (const auto& c : cases) {
    Object& grand = Make("grand", {5, 0, 0});
    Object& base = world_.CreateObject("base", &grand.node());
    base.node().SetLocalPosition({-5, 0, 0});
    Object& crate = world_.CreateObject("crate", &base.node());
    crate.node().SetLocalPosition({0, 0.5f, 0});
    Box(crate, {1, 1, 1});
    Object& other = Make("other", {10, 0, 0});
    // A kinematic trigger waiting at the place the crate is meant to reach. It sits on layer 8, so
    // the ray casts below, masked to layer 0, pass through it.
    Object& probe = Make("probe", {10, 0.5f, 0}, 8);
    Kinematic(probe);
    Sphere(probe, 0.2f, true);
    Step();  // everything at rest
    Scene scene{grand, base, crate, other};
    c.move(scene);
    Events events = Step();
    EXPECT_NE(std::find(events.begin(), events.end(), "probe begin crate"), events.end()) << c.name;
    auto hit = world_.physics().Raycast({10, 10, 0}, {0, -1, 0}, 100, 1u << 0);
    ASSERT_TRUE(hit.has_value()) << c.name;
    EXPECT_EQ(hit->collider->name(), "crate") << c.name;
    EXPECT_NEAR(hit->point.y, 1, 1e-4f) << c.name;
    // The old place must be empty, so a collider that was added anew without removing the former
    // one would be caught here.
    EXPECT_FALSE(world_.physics().Raycast({0, 10, 0}, {0, -1, 0}, 100, 1u << 0).has_value()) << c.name;
    // Takes base and crate along, except after the last case, where the crate hangs below other.
    // The count of 0 confirms that nothing stays behind for the next case.
    grand.Destroy();
    other.Destroy();
    probe.Destroy();
    Step();
    ASSERT_EQ(world_.physics().colliderCount(), 0) << c.name;
  }
}

// A mover that puts its node elsewhere and leaves in the same frame, after the physics step.
struct MoveThenLeave : Component {
  void OnFrame() override {
    node().Translate({1, 0, 0});
    object().Destroy();
  }
};

TEST_F(PhysicsWorldTest, StaticsLeavingAfterAMoveOrSharingANodeStayConsistent) {
  Object& pair = Make("pair", {0, 0.5f, 0});
  Box(pair, {1, 1, 1});
  // The sphere reaches y = 2.5, well above the box. If it were still in the world after being
  // switched off, the ray below would hit it first.
  SphereCollider& ball = Sphere(pair, 2);
  Object& leaver = Make("leaver", {20, 0.5f, 0});
  Box(leaver, {1, 1, 1});
  Step();
  // One of two colliders on a node leaves; the other still follows it.
  ball.SetEnabled(false);
  pair.node().SetPosition({5, 0.5f, 0});
  Step();
  auto hit = world_.physics().Raycast({5, 10, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider.get(), pair.GetComponent<BoxCollider>());
  EXPECT_NEAR(hit->point.y, 1, 1e-4f);
  // Moved, then destroyed before any step saw the move.
  leaver.AddComponent<MoveThenLeave>();
  // OnFrame runs after this frame's physics, so the node is moved and destroyed with no step in
  // between. The next frame's physics is the first to deal with a pending move whose collider has
  // gone.
  Step();
  Step();
  // What is left is the box on pair; its sphere is switched off and the leaver is gone. The two
  // rays below check both the place it moved to and the one it left.
  EXPECT_EQ(world_.physics().colliderCount(), 1);
  EXPECT_FALSE(world_.physics().Raycast({21, 10, 0}, {0, -1, 0}, 100).has_value());
  EXPECT_FALSE(world_.physics().Raycast({20, 10, 0}, {0, -1, 0}, 100).has_value());
}

TEST_F(PhysicsWorldTest, RayCastsSeeALayerChangeWithoutAMove) {
  Object& crate = Make("crate", {0, 0.5f, 0}, 0);
  Box(crate, {1, 1, 1});
  Step();
  // No step and no move follows, so the ray cast has to pick up the new layer by itself.
  crate.SetLayer(5);
  EXPECT_FALSE(world_.physics().Raycast({0, 10, 0}, {0, -1, 0}, 100, 1u << 0).has_value());
  auto hit = world_.physics().Raycast({0, 10, 0}, {0, -1, 0}, 100, 1u << 5);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider->name(), "crate");
}

TEST_F(PhysicsWorldTest, SettingsHaveTheirDefaults) {
  PhysicsWorld& physics = world_.physics();
  EXPECT_EQ(physics.gravity(), (Vec3{0, -9.81f, 0}));
  EXPECT_EQ(physics.defaultSolverVelocityIterations(), 6);
  EXPECT_TRUE(physics.queriesHitTriggers());
  EXPECT_FLOAT_EQ(world_.time().fixedDeltaTime(), 0.02f);
  // Zero is refused and the former value of 6 stays.
  physics.SetDefaultSolverVelocityIterations(0);
  EXPECT_EQ(physics.defaultSolverVelocityIterations(), 6);
  physics.SetDefaultSolverVelocityIterations(10);
  EXPECT_EQ(physics.defaultSolverVelocityIterations(), 10);
}

// Each step the velocity gains gravity x step, is scaled by 1 - step x drag, then moves the
// body: the same sequence a trajectory preview computes.
Vec3 Predicted(Vec3 start, Vec3 velocity, Vec3 gravity, float drag, int steps) {
  Vec3 p = start;
  for (int i = 0; i < steps; ++i) {
    // The velocity is updated before the position, so the order of these two lines matters. From
    // rest without drag, 25 steps drop 9.81 x 0.0004 x (1 + 2 + ... + 25) = 1.275, while half g t
    // squared gives 1.226 for the same half second. That difference is far above the tolerances
    // used below.
    velocity = (velocity + gravity * STEP) * (1 - STEP * drag);
    p += velocity * STEP;
  }
  return p;
}

TEST_F(PhysicsWorldTest, KinematicBodySwitchedToDynamicFallsUnderGravity) {
  Object& crate = Make("crate", {0, 10, 0});
  RigidBody& body = Kinematic(crate);
  Sphere(crate, 0.5f);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(crate.node().position(), (Vec3{0, 10, 0}));
  // Gravity must not have built up any speed while the body was kinematic, so the prediction
  // starts at rest and counts from this point.
  body.SetIsKinematic(false);
  for (int i = 0; i < 25; ++i) Step();
  Vec3 expected = Predicted({0, 10, 0}, {}, world_.physics().gravity(), 0, 25);
  EXPECT_NEAR(crate.node().position().y, expected.y, 1e-3f);
  EXPECT_NEAR(body.velocity().y, -9.81f * 25 * STEP, 1e-3f);
  EXPECT_LT(crate.node().position().y, 10 - 1.2f);
}

TEST_F(PhysicsWorldTest, DragAndGravitySettingsShapeTheFlight) {
  const struct {
    const char* name;
    float drag;
    bool useGravity;
  } cases[] = {{"no drag", 0, true}, {"drag 2", 2, true}, {"drag 2, no gravity", 2, false}};
  float z = 0;
  for (const auto& c : cases) {
    Object& ball = Make("ball", {0, 10, z});
    Sphere(ball, 0.25f);
    auto& body = ball.AddComponent<RigidBody>();
    // Drag 2 keeps 1 - 0.02 x 2 = 0.96 of the velocity at each step.
    body.SetDrag(c.drag);
    body.SetUseGravity(c.useGravity);
    body.SetVelocity({4, 3, 0});
    for (int i = 0; i < 30; ++i) Step();
    Vec3 gravity = c.useGravity ? world_.physics().gravity() : Vec3{};
    Vec3 expected = Predicted({0, 10, z}, {4, 3, 0}, gravity, c.drag, 30);
    EXPECT_NEAR(ball.node().position().x, expected.x, 2e-3f) << c.name;
    EXPECT_NEAR(ball.node().position().y, expected.y, 2e-3f) << c.name;
    ball.Destroy();
    z += 10;
  }
}

TEST_F(PhysicsWorldTest, DynamicBodyComesToRestOnStaticGround) {
  Box(Make("ground", {0, -0.5f, 0}), {20, 1, 20});
  Object& ball = Make("ball", {0, 2, 0});
  ball.node().SetLocalScale({2, 2, 2});
  ball.AddComponent<RigidBody>();
  Sphere(ball, 0.25f);  // radius 0.5 at this scale
  // The ball falls 1.5 before it touches, which takes about 0.55 seconds. The 150 steps make up 3
  // seconds and leave it time to settle with its centre one radius above the ground.
  for (int i = 0; i < 150; ++i) Step();
  EXPECT_NEAR(ball.node().position().y, 0.5f, 0.02f);
  EXPECT_NEAR(ball.GetComponent<RigidBody>()->velocity().y, 0, 0.05f);
}

// Statics made one by one, each with a ground probe at creation: the probes see the statics
// still waiting to enter the broadphase (the nearest is hit, below and beyond the number that
// a query leaves waiting), and everything is in the broadphase after the step.
TEST_F(PhysicsWorldTest, RaysSeeStaticsMadeSinceTheLastStep) {
  // The ground runs from z = 0 to 1000 below all the shelves and has been through a step. A probe
  // that missed its waiting shelf would therefore still hit something, but it would be "ground" at
  // y = 0 and not "shelf" at 1.1.
  Box(Make("ground", {0, -0.5f, 500}, 10), {4, 1, 1000});
  Step();
  std::vector<GroundProbeAtCreation*> probes;
  for (int i = 0; i < 300; ++i) {
    Object& shelf = Make("shelf", {0, 1, 3.0f * static_cast<float>(i)});
    Box(shelf, {1, 0.2f, 1});
    Object& prober = Make("prober", {0, 3, 3.0f * static_cast<float>(i)});
    // The ray is cast inside this call, when the shelf has just been made and no step has run
    // since. The pointer stays good because no prober is destroyed in this test.
    probes.push_back(&prober.AddComponent<GroundProbeAtCreation>());
  }
  for (const GroundProbeAtCreation* probe : probes) {
    ASSERT_TRUE(probe->hit.has_value());
    EXPECT_EQ(probe->hit->collider->name(), "shelf");
    EXPECT_NEAR(probe->hit->point.y, 1.1f, 1e-4f);
  }
  Step();
  // 897 is 3 x 299, the place of the last shelf.
  std::optional<RaycastHit> hit = world_.physics().Raycast({0, 3, 897}, {0, -1, 0}, 10);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider->name(), "shelf");
}

TEST_F(PhysicsWorldTest, RaysFindWaitingStaticsWhereTheyMovedTo) {
  // Both wait for the next step; the crate moves far below where it was made before the ray.
  Box(Make("marker", {0, 0, 0}), {1, 1, 1});
  Collider& crate = Box(Make("crate", {0, 0, 0}), {1, 1, 1});
  // The ray has no end, so it must be able to reach 1000 down. If it were cut to the bounds the
  // crate had when it was made, it would stop far short.
  crate.node().SetPosition({5, -1000, 0});
  std::optional<RaycastHit> hit = world_.physics().Raycast({5, 10, 0}, {0, -1, 0}, std::numeric_limits<float>::infinity());
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider.get(), &crate);
  EXPECT_NEAR(hit->point.y, -999.5f, 1e-3f);
}

TEST_F(PhysicsWorldTest, ComponentsCreatedWithABatchFindItsCollidersInRayCasts) {
  // The prober comes first in the batch, as a placement listed before the ground in a scene.
  std::vector<std::unique_ptr<Object>> batch;
  batch.push_back(std::make_unique<Object>(world_, "prober"));
  batch.back()->node().SetPosition({0, 5, 0});
  // AttachUncreated puts the component on without its creation step, which runs later, in Enter.
  // The reference outlives the move of the batch because the vector hands over pointers and the
  // component itself stays where it is.
  auto& probe = static_cast<GroundProbeAtCreation&>(
      batch.back()->AttachUncreated(std::make_unique<GroundProbeAtCreation>()));
  batch.push_back(std::make_unique<Object>(world_, "ground"));
  batch.back()->node().SetPosition({0, -0.5f, 0});
  batch.back()->AttachUncreated(std::make_unique<BoxCollider>());
  batch.back()->AttachUncreated(std::make_unique<RigidBody>());
  // The prober is created first and casts its ray at that moment, so the ground's collider has to
  // be known to the physics before any creation step runs. No frame follows, so the ground, which
  // has a dynamic body, has not begun to fall.
  world_.Enter(std::move(batch), nullptr);
  ASSERT_TRUE(probe.hit.has_value());
  EXPECT_NEAR(probe.hit->point.y, 0, 0.03f);
}

TEST_F(PhysicsWorldTest, SceneFilesSetColliderAndBodyFields) {
  Result<BuiltObjects> built = BuildObjectsFromText(world_, R"({"objects": [
    {"name": "lighter", "layer": 8, "components": [
      {"type": "CapsuleCollider", "fields": {"center": [0, 1, 0], "radius": 0.25, "height": 1.5, "direction": 2, "isTrigger": true}},
      {"type": "RigidBody", "fields": {"mass": 2, "drag": 0.5, "useGravity": false, "isKinematic": true}}]},
    {"name": "pickup", "components": [
      {"type": "BoxCollider", "fields": {"center": [1, 0, 0], "size": [2, 3, 4]}},
      {"type": "SphereCollider", "fields": {"radius": 0.75, "isTrigger": true}}]}
  ]})", "scenes/Physics.json");
  ASSERT_EQ(built.error(), "");
  Object* lighter = world_.Enter(std::move(built).value(), nullptr);
  auto* capsule = lighter->GetComponent<CapsuleCollider>();
  auto* body = lighter->GetComponent<RigidBody>();
  ASSERT_TRUE(capsule && body);
  EXPECT_EQ(capsule->center(), (Vec3{0, 1, 0}));
  EXPECT_EQ(capsule->radius(), 0.25f);
  EXPECT_EQ(capsule->height(), 1.5f);
  EXPECT_EQ(capsule->direction(), 2);
  EXPECT_TRUE(capsule->isTrigger());
  // The body is listed after the capsule in the file, so the link between them must not depend on
  // the order of components.
  EXPECT_EQ(capsule->attachedRigidBody(), body);
  EXPECT_EQ(body->mass(), 2);
  EXPECT_EQ(body->drag(), 0.5f);
  EXPECT_FALSE(body->useGravity());
  EXPECT_TRUE(body->isKinematic());
  Object* pickup = world_.FindObject("pickup");
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->GetComponent<BoxCollider>()->size(), (Vec3{2, 3, 4}));
  EXPECT_EQ(pickup->GetComponent<SphereCollider>()->radius(), 0.75f);
  // One capsule on the lighter and two colliders on the pickup; several colliders on one object
  // are counted one by one.
  EXPECT_EQ(world_.physics().colliderCount(), 3);
  // The capsule lies along z, from z = -0.75 to 0.75 around (0, 1, 0).
  auto hit = world_.physics().Raycast({0, 1, 5}, {0, 0, -1}, 10, 1u << 8);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.z, 0.75f, 1e-3f);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Far out, Bullet's bounding volume tree cannot hold bounds: rebuilding it after a burst of
// statics once freed memory it did not own. Such colliders stay out of the broadphase (no
// contacts, triggers or ray hits), say so, and come back when moved in range.
struct FarCase {
  // Used as the suffix of the test name, for which GoogleTest accepts letters and digits but no
  // spaces.
  const char* name;
  Vec3 position;
  Vec3 scale;
  Vec3 size;
  bool body;
};

class FarColliderTest : public PhysicsWorldTest, public ::testing::WithParamInterface<FarCase> {};

TEST_P(FarColliderTest, StaysOutOfThePhysicsUntilBackInRange) {
  const FarCase& c = GetParam();
  // Enough statics in one batch for the resting tree to be rebuilt.
  for (int i = 0; i < 200; ++i) Box(Make("pickup", {0, 0, 3.0f * static_cast<float>(i)}), {1, 1, 1}, true);
  LogCapture log;
  Object& far = Make("far", c.position);
  far.node().SetLocalScale(c.scale);
  BoxCollider& box = Box(far, c.size, true);
  if (c.body) Kinematic(far);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the collider of \"far\"")) << c.name;
  EXPECT_TRUE(log.Contains("-1e10 to 1e10")) << c.name;
  // The 200 pickups and the far box. The far box still counts as a collider while it is kept out
  // of the broadphase.
  EXPECT_EQ(world_.physics().colliderCount(), 201);
  // Moved back into range at a plain size, it takes part again.
  far.node().SetPosition({0, 50, -20});
  // Position, scale and size are all reset, because which of them is out of range depends on the
  // case. At z = -20 the box stands clear of the pickups, so the ray can hit nothing else.
  far.node().SetLocalScale({1, 1, 1});
  box.SetSize({1, 1, 1});
  Step();
  std::optional<RaycastHit> hit = world_.physics().Raycast({0, 60, -20}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit.has_value()) << c.name;
  EXPECT_EQ(&hit->collider->object(), &far) << c.name;
  // And out again.
  far.node().SetPosition(c.position);
  far.node().SetLocalScale(c.scale);
  box.SetSize(c.size);
  Step();
  EXPECT_FALSE(world_.physics().Raycast({0, 60, -20}, {0, -1, 0}, 100).has_value()) << c.name;
}

// Just below the largest float, about 3.4e38, so the value itself is finite but multiplying it by
// 4 overflows to infinity. The case ScaledBeyondFloats relies on that. BoxTooLarge, by contrast,
// stays finite: half of 1e11 is 5e10, already beyond the limit of 1e10.
constexpr float HUGE_FLOAT = 3e38f;

INSTANTIATE_TEST_SUITE_P(
    Placements, FarColliderTest,
    ::testing::Values(FarCase{"FarOnEveryAxis", {1e13f, 1e13f, 1e13f}, {1, 1, 1}, {1, 1, 1}, false},
                      FarCase{"AtTheEdgeOfFloats", {0, 0, HUGE_FLOAT}, {1, 1, 1}, {1, 1, 1}, false},
                      FarCase{"ScaledBeyondFloats", {0, 0, 0}, {HUGE_FLOAT, HUGE_FLOAT, 1}, {4, 4, 1}, false},
                      FarCase{"BoxTooLarge", {0, 0, 0}, {1, 1, 1}, {1e11f, 1, 1}, false},
                      FarCase{"BodyFarAway", {-1e13f, 0, 0}, {1, 1, 1}, {1, 1, 1}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsWorldTest, SceneFileObjectPlacedFarAwayLoadsAndSimulatesSafely) {
  std::string text = R"({"objects": [)";
  // Each entry ends in a comma, which is valid because the two far objects are always added after
  // the loop.
  for (int i = 0; i < 100; ++i) {
    text += R"({"position": [0, 0, )" + std::to_string(3 * i) +
            R"(], "components": [{"type": "BoxCollider", "fields": {"isTrigger": true}}]},)";
  }
  text += R"({"name": "tile", "position": [1e13, 1e13, 1e13], "components": [{"type": "BoxCollider"}]},
             {"name": "edge", "position": [0, 0, 3e38], "components": [{"type": "BoxCollider"}]}]})";
  LogCapture log;
  Result<BuiltObjects> built = BuildObjectsFromText(world_, text, "far.json");
  // A position far out is no error in the file. It loads, and the collider is reported by a
  // warning once it is in the world.
  ASSERT_EQ(built.error(), "");
  world_.Enter(std::move(built).value(), nullptr);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the collider of \"tile\""));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the collider of \"edge\""));
  // Hits the box at z = 3 x 10 = 30, which shows that the colliders within range still work next
  // to the two that are left out.
  EXPECT_TRUE(world_.physics().Raycast({0, 10, 30}, {0, -1, 0}, 100).has_value());
}

}  // namespace
}  // namespace engine
