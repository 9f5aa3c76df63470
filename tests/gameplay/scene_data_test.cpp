// The game's scenes as they ship: every scene of the build loads through the real world, every
// reference a component works with is set, and each level can be played to the chef's verdict.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clients/game_analytics.h"
#include "clients/local_game_analytics.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/color_target.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "framework/boot_manager.h"
#include "framework/constant_manager.h"
#include "framework/mox_tools.h"
#include "framework/spine_test_world.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/facebook_account_control.h"
#include "gameplay/facebook_share_control.h"
#include "gameplay/game_manager.h"
#include "gameplay/pause_control.h"
#include "gameplay/pickups_controller.h"
#include "gameplay/pickups_item.h"
#include "gameplay/pickups_type.h"
#include "gameplay/player_controller.h"
#include "gameplay/target_follower.h"

namespace {

using spine_testing::SpineWorld;

// Seconds of world time per step, so a limit of 1.0f in RunUntil is about 50 frames.
constexpr float FRAME = 0.02f;
// Levels take build indices 1 to LEVEL_COUNT; index 0 is the boot scene.
constexpr int LEVEL_COUNT = ConstantManager::TOTAL_GAME_LEVELS;
// One bit set at the layer's index, so a cast with this mask can hit the ground layer and nothing
// else.
constexpr std::uint32_t GROUND_MASK = 1u << ConstantManager::GROUND_LAYER;
// Ray casts against the long ground box land within a few millimetres of its top.
constexpr float GROUND_TOLERANCE = 0.02f;

// Reference and asset fields that may stay empty: a renderer without a texture, a source whose
// clip comes from code, a scroller that takes its own object's renderer. The boot manager drives
// no screens and plays nothing, so its inherited scene data stays empty too.
bool MayStayEmpty(std::string_view type, std::string_view field) {
  // Just the one named field is excused for these three types; their other reference fields must
  // still be set.
  if (type == "MeshRenderer") return field == "texture";
  if (type == "AudioSource") return field == "clip";
  if (type == "TextureAnimation") return field == "_renderer";
  // Every UI element of the social login manager is optional.
  return type == "BootManager" || type == "FacebookManager";
}

// Decides from the wording of the type name. Method calls are ruled out first, so one whose type
// name also mentions a reference is not taken for a reference field.
bool IsReferenceField(const engine::FieldInfo& field) {
  const std::string& type = field.typeName;
  if (type.find("method call") != std::string::npos) return false;
  return type.find("reference") != std::string::npos || type.find("asset name") != std::string::npos;
}

// Covers a null value, an empty list and a list with a null in it: "[null, a]" matches at its
// start, "[a, null]" through the ", null" search.
bool IsEmptyText(const std::string& text) {
  return text == "null" || text == "[]" || text.starts_with("[null") || text.find(", null") != std::string::npos;
}

// Climbs to the root and puts each parent's name in front, giving for instance
// "Canvas/Panel/Button" for failure messages.
std::string PathOf(const engine::Object& object) {
  std::string path = object.name();
  for (const engine::Node* n = object.node().parent(); n != nullptr; n = n->parent()) {
    path = n->object().name() + "/" + path;
  }
  return path;
}

// Gives null both for an animator without a controller and for an unknown name, which
// FindParameter reports as a negative index. The result points into the controller's own list.
const engine::AnimatorParameter* Parameter(const engine::Animator& animator, std::string_view name) {
  const auto& controller = animator.controller();
  if (!controller) return nullptr;
  const int index = controller->FindParameter(name);
  return index < 0 ? nullptr : &controller->parameters()[static_cast<std::size_t>(index)];
}

// Accepts a null animator, so the result of a failed GetComponent can be passed straight in and
// simply yields false. A parameter of the right name but another type is false as well.
bool HasParameter(const engine::Animator* animator, std::string_view name, engine::AnimatorParameterType type) {
  const engine::AnimatorParameter* parameter = animator ? Parameter(*animator, name) : nullptr;
  return parameter != nullptr && parameter->type == type;
}

// Reads the controller without checking it, so the animator passed in must have one.
bool ClipsCall(const engine::Animator& animator, std::string_view method) {
  for (const engine::AnimationClip& clip : animator.controller()->clips()) {
    for (const engine::AnimationEvent& event : clip.events) {
      if (event.method == method) return true;
    }
  }
  return false;
}

// Whether a clip of the animator moves the object at `path` sideways (its local x).
bool ClipsMoveSideways(const engine::Animator& animator, std::string_view path) {
  for (const engine::AnimationClip& clip : animator.controller()->clips()) {
    for (const engine::AnimationTrack& track : clip.tracks) {
      // The path must match exactly, so a track on a parent or child of the object does not count.
      if (track.path == path && track.property == engine::TrackProperty::Position && track.axis == 0) return true;
    }
  }
  return false;
}

// One component publishing the method is enough. Components without a registered type are passed
// over.
bool PublishesMethod(const engine::Object& object, std::string_view method) {
  for (const auto& component : object.components()) {
    const engine::TypeInfo* type = component->type();
    if (type != nullptr && type->FindMethod(method) != nullptr) return true;
  }
  return false;
}

// Inactive objects are included, so hidden panels, bottles and disabled duplicates are all seen.
template <class T>
std::vector<T*> AllComponents(engine::World& world) {
  return world.FindComponents<T>(/*includeInactive=*/true);
}

// Worlds over the shipped assets with a local analytics client of their own.
class SceneDataTest : public ::testing::Test {
 protected:
  // The boot scene initialises the client; level scenes loaded directly find it ready.
  SceneDataTest() {
    // The constructor body runs after the members are built, so the world can already give its
    // data directory although it is declared at the end of the class. The client is initialised
    // before it becomes the shared instance.
    auto analytics = std::make_shared<clients::LocalGameAnalytics>();
    analytics->Initialize({world.dataDir()});
    clients::GameAnalytics::SetInstance(analytics);
  }
  // The instance is static and outlives the fixture; clearing it keeps one test's client out of
  // the next test.
  ~SceneDataTest() override { clients::GameAnalytics::SetInstance(nullptr); }

  // A level scene as the boot hand-over leaves it: the toolbox first, then the scene. The boot
  // scene itself is skipped so that its delayed hand-over cannot reload a level mid-test.
  bool LoadLevel(int buildIndex) {
    MoxAutoSupportClass::OnBeforeSceneLoadRuntimeMethod(*world);
    world->LoadScene(buildIndex);
    world->Frame(FRAME);
    // An empty error alone is not enough: the active scene must also be the one asked for, in case
    // another one is open after the frame.
    return world->lastSceneError().empty() && world->activeScene().buildIndex == buildIndex;
  }

  // Steps the world until the predicate holds, measuring world time and not real time. The
  // predicate is tested after each frame, so at least one frame passes even if it already holds,
  // and false means the time ran out.
  template <class Done>
  bool RunUntil(Done done, float seconds) {
    const float limit = world->time().time() + seconds;
    while (world->time().time() < limit) {
      world->Frame(FRAME);
      if (done()) return true;
    }
    return false;
  }

  // Every reference and asset field of every component (active or not) that a component works
  // with holds something.
  void ExpectEveryReferenceSet() {
    for (const auto& object : world->objects()) {
      for (const auto& component : object->components()) {
        const engine::TypeInfo* type = component->type();
        // A failed ASSERT_ returns from this helper only; the calling test carries on with its
        // next statement.
        ASSERT_NE(type, nullptr) << PathOf(*object) << ": a component of no registered type";
        for (const engine::FieldInfo& field : type->fields()) {
          if (!IsReferenceField(field) || MayStayEmpty(type->name(), field.name)) continue;
          EXPECT_FALSE(IsEmptyText(field.text(*component)))
              << PathOf(*object) << ": " << type->name() << "." << field.name << " is " << field.text(*component);
        }
      }
    }
  }

  // Every animator's tracks reach an object (and a colour target for colour tracks), and every
  // event names a method that a component of the animator's object publishes.
  void ExpectAnimatorsFindTheirTargets() {
    for (engine::Animator* animator : AllComponents<engine::Animator>(*world)) {
      const engine::Object& owner = animator->object();
      // Checked before anything else because the lines below read the controller's name and clips.
      ASSERT_TRUE(animator->controller()) << PathOf(owner) << ": an animator without a controller";
      const std::string where = PathOf(owner) + " (" + animator->controller()->name() + ")";
      for (const engine::AnimationClip& clip : animator->controller()->clips()) {
        for (const engine::AnimationTrack& track : clip.tracks) {
          // An empty path means the animator's own object; any other path is looked up below it.
          const engine::Object* target = track.path.empty() ? &owner : owner.FindChild(track.path);
          ASSERT_NE(target, nullptr) << where << ": clip " << clip.name << " animates \"" << track.path
                                     << "\", which is not below it";
          if (track.property == engine::TrackProperty::Color || track.property == engine::TrackProperty::Alpha) {
            bool hasColour = false;
            // ColorTarget is found by a cast on each component, so whatever component implements
            // it will do, not one fixed renderer type.
            for (const auto& c : target->components()) hasColour |= dynamic_cast<engine::ColorTarget*>(c.get()) != nullptr;
            EXPECT_TRUE(hasColour) << where << ": clip " << clip.name << " colours \"" << track.path
                                   << "\", which has nothing coloured";
          }
        }
        for (const engine::AnimationEvent& event : clip.events) {
          // Looked up on the animator's own object, not on the objects its tracks move. A method
          // published by a child or parent would not satisfy this.
          EXPECT_TRUE(PublishesMethod(owner, event.method))
              << where << ": clip " << clip.name << " calls " << event.method << ", which nothing there publishes";
        }
      }
    }
  }

  // Quiet means info lines only: a single warning is enough to make it false.
  bool LogIsQuiet() const {
    for (const engine::LogLine& line : log.lines()) {
      if (line.level != engine::LogLevel::Info) return false;
    }
    return true;
  }
  std::string LogText() const {
    std::string text;
    for (const engine::LogLine& line : log.lines()) text += line.text + "\n";
    return text;
  }

  // Declared before the world, so it is constructed first and destroyed last and also records what
  // the world logs while opening and closing.
  engine::LogCapture log;
  SpineWorld world{EMBER_ASSETS_DIR};
};

TEST_F(SceneDataTest, BuildListHoldsTheBootSceneThenTheFiveLevels) {
  const std::vector<std::string>& scenes = world->buildScenes();
  // At least, not exactly: further scenes may follow the levels. The check also keeps the indexing
  // below in range.
  ASSERT_GE(scenes.size(), static_cast<std::size_t>(LEVEL_COUNT + 1));
  EXPECT_EQ(scenes[0], "Boot");
  for (int level = 1; level <= LEVEL_COUNT; ++level) {
    // Index and name must agree, index 3 being "Level3", because the tests load levels by index
    // and report them by name.
    EXPECT_EQ(scenes[static_cast<std::size_t>(level)], "Level" + std::to_string(level));
  }
}

TEST_F(SceneDataTest, BootSceneLoadsWithItsManagerAndTheToolbox) {
  world->Start();
  // A single short frame, since the boot scene hands over to a level after a delay and the checks
  // below need it to be still active.
  world->Frame(FRAME);
  EXPECT_EQ(world->activeScene().name, "Boot");
  EXPECT_EQ(AllComponents<BootManager>(*world).size(), 1u);
  EXPECT_TRUE(com::bramblewick::utility::MoxTools::Instance);
  ExpectEveryReferenceSet();
  ExpectAnimatorsFindTheirTargets();
  // With no service configured, each client says once that it sends nothing and the social
  // manager reports its uninitialised client, all as warnings; nothing else is above info.
  std::vector<std::string> loud;
  for (const engine::LogLine& line : log.lines()) {
    // Keeps the lines in the order they were logged, because the checks below go by position.
    if (line.level != engine::LogLevel::Info) loud.push_back(line.text);
    EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
  }
  // Has to stop the test on any other count, as entries 0 to 2 are read next.
  ASSERT_EQ(loud.size(), 3u) << LogText();
  EXPECT_TRUE(loud[0].starts_with("AttributionClient: ")) << loud[0];
  EXPECT_TRUE(loud[1].starts_with("SocialClient: ")) << loud[1];
  EXPECT_EQ(loud[2], "Failed to Initialize the Facebook SDK");
}

// Runs each of its tests once per level. The parameter is the level number and serves as build
// index, random seed and minimum for the enemy count.
class LevelSceneTest : public SceneDataTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    // Seeded before the load, so random choices made while the scene starts repeat from run to
    // run, and each level has its own sequence.
    engine::Random::Seed(static_cast<std::uint64_t>(GetParam()));
    ASSERT_TRUE(LoadLevel(GetParam())) << LogText();
    lighter = world->FindComponent<PlayerController>();
    manager = world->FindComponent<GameManager>();
    finishing = world->FindComponent<FinishingManager>();
    ASSERT_NE(lighter, nullptr);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(finishing, nullptr);
  }

  float FinishZ() const { return lighter->finishLine->node().position().z; }
  // False for an unset screen, for one without a "Panel" child and for a panel below an inactive
  // parent, so tests that expect it shown fail in all three cases.
  bool PanelShown(const engine::Ref<engine::Animator>& screen) const {
    const engine::Object* panel = screen ? screen->object().FindChild("Panel") : nullptr;
    return panel != nullptr && panel->activeInHierarchy();
  }

  PlayerController* lighter = nullptr;
  GameManager* manager = nullptr;
  FinishingManager* finishing = nullptr;
};

TEST_P(LevelSceneTest, LoadsQuietlyWithOneOfEachLevelComponentAndEveryReferenceSet) {
  ASSERT_TRUE(RunUntil([&] { return manager->gameState == GameState::GAME_INITIALIZED; }, 1.0f));
  // One more frame, so that anything logged right after the change of state is part of the check.
  world->Frame(FRAME);
  EXPECT_TRUE(LogIsQuiet()) << LogText();
  // Inactive copies are counted too, so a disabled duplicate left in a scene fails here.
  for (std::size_t count : {AllComponents<GameManager>(*world).size(), AllComponents<PlayerController>(*world).size(),
                            AllComponents<PickupsController>(*world).size(),
                            AllComponents<FinishingManager>(*world).size()}) {
    EXPECT_EQ(count, 1u);
  }
  ExpectEveryReferenceSet();
  ExpectAnimatorsFindTheirTargets();
}

TEST_P(LevelSceneTest, LighterRunsOnTheLaneWithItsLooksFlameAndTrigger) {
  engine::Object& self = lighter->object();
  EXPECT_EQ(self.layer(), ConstantManager::PLAYER_LAYER);
  const engine::Collider* collider = self.GetComponent<engine::Collider>();
  ASSERT_NE(collider, nullptr);
  // A trigger reports what it overlaps instead of being blocked by it, and the kinematic body
  // checked below is not pushed about by forces.
  EXPECT_TRUE(collider->isTrigger());
  const engine::RigidBody* body = self.GetComponent<engine::RigidBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isKinematic());
  EXPECT_TRUE(HasParameter(self.GetComponent<engine::Animator>(), "Start", engine::AnimatorParameterType::Bool));
  EXPECT_TRUE(HasParameter(lighter->flameAnim.get(), "On", engine::AnimatorParameterType::Bool));
  // The flame's animator switches the fire below it, so it must itself stay active.
  EXPECT_TRUE(lighter->flameAnim->object().activeInHierarchy());

  ASSERT_GE(lighter->vfxs.size(), 2u);
  int shown = 0;
  // Each bool adds 0 or 1, so the sum is the number of looks switched on. activeSelf leaves the
  // state of the parents out of it.
  for (const auto& look : lighter->vfxs) shown += look->activeSelf();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(lighter->brokenPlayerVFX->activeSelf());

  EXPECT_EQ(self.node().position().x, 0.0f);
  EXPECT_EQ(self.node().position().z, 0.0f);
  // Pickups must lie from z 10 up to 10 before the finish. With a finish at 20 that range would be
  // empty, so the lane has to be longer.
  EXPECT_GT(FinishZ(), 20.0f);
  // Placement and run must end at the same line, or pickups could be laid out for a lane of
  // another length.
  EXPECT_EQ(world->FindComponent<PickupsController>()->finishLine.get(), lighter->finishLine.get());

  const engine::Camera* camera = engine::Camera::main(*world);
  ASSERT_NE(camera, nullptr);
  const TargetFollower* follower = camera->object().GetComponent<TargetFollower>();
  ASSERT_NE(follower, nullptr);
  EXPECT_TRUE(follower->follow);
  EXPECT_EQ(follower->followTarget.get(), &self);
}

TEST_P(LevelSceneTest, GroundCarriesTheLaneFromTheStartPastTheChefTable) {
  // Goes 2 units beyond the bowl's landing point, so the ground is also checked under the chef's
  // table.
  const float end = finishing->cookingBowlPoint->node().position().z + 2;
  // Steps of 0.5 are exact in binary floating point, so z runs -2, -1.5, -1 and so on without
  // drifting.
  for (float z = -2; z <= end; z += 0.5f) {
    // Starts at height 50 and reaches down to -50, so ground that is too high or too low is still
    // hit and then fails on its height.
    std::optional<engine::RaycastHit> hit = world->physics().Raycast({0, 50, z}, {0, -1, 0}, 100, GROUND_MASK);
    ASSERT_TRUE(hit) << "no ground under the lane at z " << z;
    EXPECT_NEAR(hit->point.y, 0.0f, GROUND_TOLERANCE) << "at z " << z;
  }
}

TEST_P(LevelSceneTest, PickupsSitOnTheLaneWithFiveCookableModels) {
  const PickupsController* controller = world->FindComponent<PickupsController>();
  const engine::Node& origin = controller->node();
  // With zero position, unit scale and no rotation, a local position directly below the controller
  // equals the world position.
  EXPECT_EQ(origin.position(), engine::Vec3{});
  EXPECT_EQ(origin.lossyScale(), (engine::Vec3{1, 1, 1}));
  EXPECT_EQ(origin.rotation(), engine::Quat::Identity());

  const std::vector<PickupsItem*> pickups = AllComponents<PickupsItem>(*world);
  // Also guarantees that the list is not empty, which front() further down relies on.
  ASSERT_GE(pickups.size(), 5u);
  std::set<int> kinds;
  for (const PickupsItem* pickup : pickups) {
    const engine::Object& item = pickup->object();
    SCOPED_TRACE(PathOf(item));
    EXPECT_EQ(item.layer(), ConstantManager::PICKUPS_LAYER);
    const engine::Collider* collider = item.GetComponent<engine::Collider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_TRUE(collider->isTrigger());
    const engine::Vec3 at = item.node().position();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_NEAR(at.y, 0.0f, GROUND_TOLERANCE);
    EXPECT_GE(at.z, 10.0f);
    // Keeps the last 10 units before the finish free, matching the 10 free units at the start.
    EXPECT_LT(at.z, FinishZ() - 10.0f);

    // One child model per kind, so a kind's number can be used directly as a child index in the
    // loop.
    ASSERT_EQ(item.node().childCount(), static_cast<int>(PickupsType::last_index));
    for (int kind = 0; kind < static_cast<int>(PickupsType::last_index); ++kind) {
      const engine::Object& model = item.node().child(kind).object();
      EXPECT_TRUE(HasParameter(model.GetComponent<engine::Animator>(), "Cooked", engine::AnimatorParameterType::Trigger))
          << model.name();
      // Exactly the chosen model is shown: for index 2, child 2 is active and the others are not.
      EXPECT_EQ(model.activeSelf(), kind == pickup->currentPickupsIndex()) << model.name();
    }
    kinds.insert(pickup->currentPickupsIndex());
  }
  // Models in kind order, told apart by name.
  const engine::Node& first = pickups.front()->node();
  const char* names[] = {"Chicken", "Steak", "Popcorn", "SmallBomb", "BigBomb"};
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(first.child(kind).object().name(), names[kind]);
  // Catches a level in which all pickups show the same model.
  EXPECT_GE(kinds.size(), 2u);
}

// Every enemy stands in the lane, where the lighter meets it unless the torch gate in front of
// it, its parent, has been lit: the gate's "Execute" animation carries it off the lane.
TEST_P(LevelSceneTest, EnemiesStandInTheLaneBehindTheTorchGateThatClearsThem) {
  const engine::Collider* lighterShape = lighter->object().GetComponent<engine::Collider>();
  const float lighterHalfWidth = static_cast<const engine::BoxCollider*>(lighterShape)->size().x / 2;
  int enemies = 0;
  int sensors = 0;
  for (const auto& object : world->objects()) {
    const engine::Collider* collider = object->GetComponent<engine::Collider>();
    // Objects without a collider are left out, so a purely visual part on one of these layers is
    // not counted as an enemy or a gate.
    if (collider == nullptr) continue;
    SCOPED_TRACE(PathOf(*object));
    if (object->layer() == ConstantManager::ENEMY_LAYER) {
      ++enemies;
      const auto* box = dynamic_cast<const engine::BoxCollider*>(collider);
      ASSERT_NE(box, nullptr);
      const float halfWidth = box->size().x / 2 * object->node().lossyScale().x;
      // Compares the enemy's near edge with the lighter's side. An enemy at x 1 with half width
      // 0.8 has its edge at 0.2, which overlaps a lighter whose half width is 0.5. Taking the
      // absolute x treats both sides of the lane alike.
      EXPECT_LT(std::fabs(object->node().position().x) - halfWidth, lighterHalfWidth) << "in the lane";
      const engine::Node* gate = object->node().parent();
      ASSERT_NE(gate, nullptr);
      EXPECT_EQ(gate->object().layer(), ConstantManager::SENSOR) << "behind its torch gate";
      // The run goes towards larger z, so a positive difference puts the enemy after its gate. The
      // limits leave more than 5 units to clear it and keep the pair less than 12 apart.
      const float behind = object->node().position().z - gate->position().z;
      EXPECT_GT(behind, 5.0f);
      EXPECT_LT(behind, 12.0f);
      EXPECT_LT(object->node().position().z, FinishZ());
      // The track path is relative to the gate's animator, so the enemy must be a child of the
      // gate named "Enemy".
      EXPECT_TRUE(ClipsMoveSideways(*gate->object().GetComponent<engine::Animator>(), "Enemy"));
    } else if (object->layer() == ConstantManager::SENSOR) {
      ++sensors;
      EXPECT_TRUE(collider->isTrigger());
      EXPECT_TRUE(HasParameter(object->GetComponent<engine::Animator>(), "Execute", engine::AnimatorParameterType::Trigger));
    }
  }
  // The minimum grows with the level: 2 enemies in Level1, 4 in Level3.
  EXPECT_GE(enemies, GetParam() + 1);
  EXPECT_EQ(sensors, enemies) << "one enemy a gate";

  int finishAreas = 0;
  for (const auto& object : world->objects()) {
    if (object->layer() != ConstantManager::DESTINATION_LAYER) continue;
    const engine::Collider* collider = object->GetComponent<engine::Collider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_TRUE(collider->isTrigger());
    EXPECT_NEAR(object->node().position().z, FinishZ(), 1.0f);
    ++finishAreas;
  }
  // With none the run could not end at a destination, and a second one would make the end
  // ambiguous.
  EXPECT_EQ(finishAreas, 1);
}

TEST_P(LevelSceneTest, ChefSceneHasFiveNamedBottlesAndABiteCallingTheSequence) {
  const engine::Animator* chef = finishing->chefAnim.get();
  EXPECT_TRUE(HasParameter(chef, "SpiceMixedWell", engine::AnimatorParameterType::Bool));
  EXPECT_TRUE(HasParameter(chef, "Eat", engine::AnimatorParameterType::Trigger));
  EXPECT_TRUE(ClipsCall(*chef, "BiteComplete"));
  // The bite reaches the sequence only through a component on the animator's own object.
  EXPECT_EQ(chef->object().GetComponent<FinishingManager>(), finishing);

  const engine::Node& holder = finishing->spiceBottlesHolder->node();
  ASSERT_EQ(holder.childCount(), 5);
  std::set<std::string> names;
  for (int i = 0; i < holder.childCount(); ++i) {
    const engine::Object& bottle = holder.child(i).object();
    names.insert(bottle.name());
    EXPECT_FALSE(bottle.activeSelf()) << bottle.name() << " is shown before tapping";
    // The argument includes inactive objects; it is needed because the bottles are still switched
    // off at this point.
    EXPECT_TRUE(HasParameter(bottle.GetComponentInChildren<engine::Animator>(true), "Shake",
                             engine::AnimatorParameterType::Trigger))
        << bottle.name();
  }
  // Equal names collapse in the set, so five bottles with two named alike would give 4.
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(finishing->spiceNames().size(), 5u);

  // The bowl waits out of sight above its landing point, which lies past the finish.
  const engine::Vec3 point = finishing->cookingBowlPoint->node().position();
  // The bowl must start exactly BOWL_LIFT above the point, as the height is derived from the same
  // constant the manager publishes.
  EXPECT_NEAR(finishing->cookingBowl->node().position().y, point.y + FinishingManager::BOWL_LIFT, 1e-3f);
  EXPECT_GT(point.z, FinishZ());
  EXPECT_GT(finishing->coockingCameraPosition->node().position().z, FinishZ());
}

TEST_P(LevelSceneTest, ScreensHideThroughTheirAnimatorsAndEndButtonsReachTheManager) {
  for (const engine::Ref<engine::Animator>* screen : {&manager->gameStartingUI, &manager->gamePlayUI,
                                                      &manager->gameSuccessUI, &manager->gameFaildUI,
                                                      &manager->gameCustomUI}) {
    ASSERT_TRUE(*screen);
    SCOPED_TRACE(PathOf((*screen)->object()));
    EXPECT_TRUE(HasParameter(screen->get(), "Hide", engine::AnimatorParameterType::Bool));
    EXPECT_NE((*screen)->object().FindChild("Panel"), nullptr);
  }
  std::set<std::string> methods;
  for (const engine::UiButton* button : AllComponents<engine::UiButton>(*world)) {
    for (const engine::MethodCall& call : button->onClick()) {
      // The end screens' buttons call the manager; the service buttons their controls, which
      // reach the managers of the boot scene; pause and resume the level's pause control.
      const engine::Result<engine::Component*> found = call.FindReceiver();
      const engine::Component* receiver = found ? *found : nullptr;
      const bool control = dynamic_cast<const FacebookAccountControl*>(receiver) != nullptr ||
                           dynamic_cast<const FacebookShareControl*>(receiver) != nullptr ||
                           dynamic_cast<const PauseControl*>(receiver) != nullptr;
      EXPECT_TRUE(receiver == manager || control) << PathOf(button->object()) << ": " << found.error();
      methods.insert(call.method);
    }
  }
  EXPECT_EQ(methods, (std::set<std::string>{"LogIn", "NextLevel", "Pause", "ReloadLevel", "Resume", "ShareOnFacebook"}));

  // Hidden until the manager shows the start screen two frames in.
  for (const auto* screen : {&manager->gameStartingUI, &manager->gamePlayUI, &manager->gameSuccessUI,
                             &manager->gameFaildUI, &manager->gameCustomUI}) {
    EXPECT_FALSE(PanelShown(*screen));
  }
  ASSERT_TRUE(RunUntil([&] { return manager->gameState == GameState::GAME_INITIALIZED; }, 1.0f));
  EXPECT_TRUE(PanelShown(manager->gameStartingUI));
  EXPECT_FALSE(PanelShown(manager->gamePlayUI));
  // Without a configured social manager the start screen has no account control.
  const engine::Object* account = manager->gameStartingUI->object().FindChild("Panel/Account");
  ASSERT_NE(account, nullptr);
  EXPECT_FALSE(account->activeSelf());
}

// With the enemies gone the lane is clear: a player who taps once and never lights the flame
// again reaches the finish, and the chef scene runs on its own to the verdict.
TEST_P(LevelSceneTest, WithoutItsEnemiesATapAndNothingMoreReachesTheChefsVerdict) {
  // Waits for the lighter's own state and not the manager's, because it is the lighter that has to
  // be ready for the tap.
  ASSERT_TRUE(RunUntil([&] { return lighter->gameState == GameState::GAME_INITIALIZED; }, 1.0f));
  for (engine::Collider* collider : AllComponents<engine::Collider>(*world)) {
    // Switches off the whole object, collider included, so nothing on the enemy layer is left to
    // hit. The gates stay in place.
    if (collider->object().layer() == ConstantManager::ENEMY_LAYER) collider->object().SetActive(false);
  }
  // Press and release fall in separate frames, so that each is seen by a frame of its own.
  world->input().ReportPress({540, 960});
  world->Frame(FRAME);
  world->input().ReportRelease({540, 960});
  world->Frame(FRAME);
  EXPECT_TRUE(PanelShown(manager->gamePlayUI));

  // Fastest at the finish: defaultSpeed + additonalSpeed; slowest at the start.
  const float runTime = FinishZ() / lighter->defaultSpeed + 2.0f;
  ASSERT_TRUE(RunUntil([&] { return manager->gameState == GameState::GAME_PLAY_ENDED; }, runTime))
      << "the lighter stopped at z " << lighter->node().position().z;
  EXPECT_TRUE(manager->gameplayData->isGameoverSuccess);
  EXPECT_FALSE(lighter->brokenPlayerVFX->activeSelf());
  EXPECT_FALSE(PanelShown(manager->gameFaildUI));

  // Camera move, three seconds of tapping without a tap, the chef's bite.
  ASSERT_TRUE(RunUntil([&] { return PanelShown(manager->gameSuccessUI); }, 8.0f));
  // Nothing was tapped during the spice phase, so the verdict is poor although the run itself
  // counts as a success.
  EXPECT_EQ(manager->chefFeedbackText->text(), "Yuck!");
  EXPECT_FALSE(finishing->cookingBowl->activeSelf());
  EXPECT_FALSE(PanelShown(manager->gameCustomUI));
  // The same value is expected for each parameter: after Level4 it is still 1, so playing a level
  // loaded by index does not store that level's number.
  EXPECT_EQ(world->preferences().GetInt("currentLevelNumber"), 1);
  EXPECT_TRUE(LogIsQuiet()) << LogText();
}

// The end of Range is exclusive, hence the + 1 to include the last level. The lambda gives
// readable test names such as those ending in "Level3".
INSTANTIATE_TEST_SUITE_P(Levels, LevelSceneTest, ::testing::Range(1, LEVEL_COUNT + 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

// Later levels are longer, faster, denser and more crowded.
TEST_F(SceneDataTest, LevelsGetHarder) {
  // Plain numbers copied out of each level, so the comparison at the end needs no pointer into a
  // world that has since been reopened.
  struct Measure {
    float length;
    float topSpeed;
    float minimumGap;
    int pickups;
    int enemies;
  };
  std::vector<Measure> measures;
  for (int level = 1; level <= LEVEL_COUNT; ++level) {
    SCOPED_TRACE("Level" + std::to_string(level));
    // Starts each level from a freshly opened world, so objects of the previous level cannot enter
    // the counts.
    world.Reopen(EMBER_ASSETS_DIR);
    ASSERT_TRUE(LoadLevel(level)) << LogText();
    const PlayerController* runner = world->FindComponent<PlayerController>();
    const PickupsController* placement = world->FindComponent<PickupsController>();
    int enemies = 0;
    for (const auto& object : world->objects()) {
      // Adds 1 for an object on the enemy layer that has a collider, the same rule the enemy test
      // counts by.
      enemies += object->layer() == ConstantManager::ENEMY_LAYER && object->GetComponent<engine::Collider>() != nullptr;
    }
    measures.push_back({runner->finishLine->node().position().z, runner->defaultSpeed + runner->additonalSpeed,
                        placement->pickupMinimumGap, static_cast<int>(AllComponents<PickupsItem>(*world).size()),
                        enemies});
  }
  // Entry i belongs to level i + 1, so i = 1 compares Level2 with Level1. Top speed may stay equal
  // between neighbours; the other four measures must change strictly, with the pickup gap
  // shrinking and the rest growing.
  for (std::size_t i = 1; i < measures.size(); ++i) {
    SCOPED_TRACE("Level" + std::to_string(i + 1));
    EXPECT_GT(measures[i].length, measures[i - 1].length);
    EXPECT_GE(measures[i].topSpeed, measures[i - 1].topSpeed);
    EXPECT_LT(measures[i].minimumGap, measures[i - 1].minimumGap);
    EXPECT_GT(measures[i].pickups, measures[i - 1].pickups);
    EXPECT_GT(measures[i].enemies, measures[i - 1].enemies);
  }
}

}  // namespace
