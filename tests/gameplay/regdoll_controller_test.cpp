/*
 * Builds a small character out of boxes and rigid bodies and checks how RegdollController turns
 * its rig from a sleeping one into a simulated one. The fixture wires the hierarchy while the
 * character is inactive, and activating it lets the controller collect its parts. The tests then
 * read two parallel lists, regdollParts and rigs, and call TurnOnRegdoll to see the trigger and
 * kinematic flags clear. The last test builds its own world, because it needs a collider that has
 * no body.
 */
#include "gameplay/regdoll_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"
#include "registered_fields.h"

namespace {

using engine::BoxCollider;
using engine::RigidBody;
using engine::Vec3;

// A character standing at (2, 5, 0) with a rig of three active bones (the root and two below)
// and one bone that is inactive when the switch is created.
class RegdollControllerTest : public ::testing::Test {
 protected:
  RegdollControllerTest() {
    character = &world->CreateObject("Character");
    character->node().SetPosition({2, 5, 0});
    // Inactive while it is put together, so the switch's scene data is set before creation.
    character->SetActive(false);
    rig = &world->CreateObject("Rig", &character->node());
    rig->node().SetLocalPosition({0, 1, 0});
    AddBone(*rig);
    engine::Object& spine = world->CreateObject("Spine", &rig->node());
    AddBone(spine);
    engine::Object& head = world->CreateObject("Head", &spine.node());
    head.node().SetLocalPosition({0, 1, 0});
    AddBone(head);
    sleeper = &world->CreateObject("Arm", &spine.node());
    AddBone(*sleeper);
    // Switched off before the character is activated, so the collection on activation passes this
    // bone by.
    sleeper->SetActive(false);
    regdoll = &character->AddComponent<RegdollController>();
    regdoll->regdollRigRoot = rig->ref();
    character->SetActive(true);
  }

  // Collider and body go on the same object, which is the pairing the creation test checks.
  static void AddBone(engine::Object& bone) {
    bone.AddComponent<BoxCollider>().SetSize({0.2f, 0.2f, 0.2f});
    bone.AddComponent<RigidBody>();
  }

  spine_testing::SpineWorld world;
  engine::Object* character = nullptr;
  engine::Object* rig = nullptr;
  engine::Object* sleeper = nullptr;
  RegdollController* regdoll = nullptr;
};

TEST_F(RegdollControllerTest, PublishesItsSceneDataFieldsAndTheSwitch) {
  EXPECT_EQ(gameplay_testing::RegisteredFields("RegdollController"),
            (std::vector<std::string>{"regdollRigRoot", "rigs"}));
  ASSERT_EQ(regdoll->regdollParts.size(), 3u);
  // Called by name, as scene events do; the cleared trigger flag below shows that the name reached
  // the method.
  EXPECT_TRUE(regdoll->CallMethod("TurnOnRegdoll"));
  EXPECT_FALSE(regdoll->regdollParts[0]->isTrigger());
}

TEST_F(RegdollControllerTest, CreationPutsTheActiveRigToSleepAndPairsBodiesWithColliders) {
  ASSERT_EQ(regdoll->regdollParts.size(), 3u);
  ASSERT_EQ(regdoll->rigs.size(), regdoll->regdollParts.size());
  for (std::size_t i = 0; i < regdoll->regdollParts.size(); ++i) {
    engine::Collider* part = regdoll->regdollParts[i].get();
    RigidBody* body = regdoll->rigs[i].get();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(part->isTrigger()) << i;
    EXPECT_TRUE(body->isKinematic()) << i;
    // Both lists share one index: rigs[i] must sit on the object of regdollParts[i].
    EXPECT_EQ(&body->object(), &part->object()) << i;
  }
  EXPECT_FALSE(sleeper->GetComponent<BoxCollider>()->isTrigger()) << "inactive at creation: not collected";
  EXPECT_FALSE(sleeper->GetComponent<RigidBody>()->isKinematic());
}

TEST_F(RegdollControllerTest, TurningOnDetachesTheRigInPlaceAndHandsItToTheSimulation) {
  world.Frames(2);
  const Vec3 rigPosition = rig->node().position();
  const Vec3 headStart = regdoll->regdollParts[2]->node().position();
  world.Frames(10);
  EXPECT_EQ(regdoll->regdollParts[2]->node().position(), headStart) << "asleep, the rig does not fall";

  // The second pass finds the rig already detached and awake, and must leave it exactly so.
  for (int call = 0; call < 2; ++call) {
    regdoll->TurnOnRegdoll();
    EXPECT_EQ(rig->node().parent(), nullptr);
    // Keeping the local pose instead would make the rig jump to (0, 1, 0) once it has no parent.
    EXPECT_NEAR(engine::Distance(rig->node().position(), rigPosition), 0.0f, 1e-5f) << "keeps its world pose";
    for (std::size_t i = 0; i < regdoll->regdollParts.size(); ++i) {
      EXPECT_FALSE(regdoll->regdollParts[i]->isTrigger()) << i;
      EXPECT_FALSE(regdoll->rigs[i]->isKinematic()) << i;
    }
  }
  sleeper->SetActive(true);
  EXPECT_FALSE(sleeper->GetComponent<BoxCollider>()->isTrigger()) << "never switched";

  // Moves the character from x 2 to x -20. A rig still attached would shift by 22, far beyond the
  // 0.5 allowed below.
  character->node().SetPosition({-20, 5, 0});
  world.Frames(25);
  EXPECT_LT(regdoll->regdollParts[2]->node().position().y, headStart.y - 0.5f) << "the body collapses";
  EXPECT_NEAR(rig->node().position().x, rigPosition.x, 0.5f) << "and no longer follows the character";
}

TEST(RegdollController, ColliderWithoutABodyIsReportedAndLeftOutOfTheSwitch) {
  spine_testing::SpineWorld world;
  // Has to exist before the character is activated, since the error is logged during that
  // activation.
  engine::LogCapture log;
  engine::Object& character = world->CreateObject("Character");
  character.SetActive(false);
  engine::Object& rig = world->CreateObject("Rig", &character.node());
  rig.AddComponent<BoxCollider>();
  RegdollController& regdoll = character.AddComponent<RegdollController>();
  regdoll.regdollRigRoot = rig.ref();
  character.SetActive(true);

  ASSERT_EQ(regdoll.regdollParts.size(), 1u);
  ASSERT_EQ(regdoll.rigs.size(), 1u);
  // The missing body leaves a null entry instead of a gap, so the indices of both lists still
  // match.
  EXPECT_EQ(regdoll.rigs[0].get(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "rig part \"Rig\" has a collider but no RigidBody"));
  // Must step over the null body and still clear the collider's trigger flag.
  regdoll.TurnOnRegdoll();
  EXPECT_FALSE(regdoll.regdollParts[0]->isTrigger());
}

}  // namespace
