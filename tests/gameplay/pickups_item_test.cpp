/*
 * Follows a single pickup from its creation to the touch of the flame. Its model children stand in
 * the order of the kinds, and Initialize shows one of them, takes that child's animator and moves
 * the item to the centre line on the ground. Creation already does this once with the template's
 * kind, so a test that moves a pickup calls Initialize again before it checks the place. The flame
 * test adds a running level, because sounds and the end of play go through the manager.
 */
#include "gameplay/pickups_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/log.h"
#include "engine/scene_file.h"
#include "gameplay_rig.h"

namespace {

using gameplay_testing::GameplayWorld;
using gameplay_testing::LevelRig;
using gameplay_testing::Near;

class PickupsItemTest : public ::testing::Test {
 protected:
  PickupsItemTest() {
    // The ground has to exist before a pickup is made, since a pickup looks for it on creation.
    // Its top is at y 1.5.
    gameplay_testing::Ground(*world, 1.5f, -50, 50);
    track = &world->CreateObject("Track");
  }

  // The default place is off the centre line and above the ground, so x 0 and y 1.5 can come only
  // from Initialize.
  PickupsItem& MakePickup(engine::Vec3 localPosition = {4, 3, 7}) {
    auto pickupTemplate = world->LoadTemplate("Pickup");
    engine::Object* copy = world->Instantiate(*pickupTemplate, &track->node());
    copy->node().SetLocalPosition(localPosition);
    return *copy->GetComponent<PickupsItem>();
  }
  // Which of the five models are shown.
  static std::vector<bool> Shown(const PickupsItem& pickup) {
    std::vector<bool> shown;
    for (int c = 0; c < pickup.node().childCount(); ++c) shown.push_back(pickup.node().child(c).object().activeSelf());
    return shown;
  }

  GameplayWorld world;
  engine::Object* track = nullptr;
};

TEST_F(PickupsItemTest, CreatedWithItsOwnKindOnTheGroundOnTheCentreLine) {
  // The template says STEAK and stands at (4, 3, 0).
  auto pickupTemplate = world->LoadTemplate("Pickup");
  // Made without MakePickup, which would overwrite the position that creation has just set.
  PickupsItem& pickup = *world->Instantiate(*pickupTemplate, &track->node())->GetComponent<PickupsItem>();

  EXPECT_EQ(pickup.pickupsType, PickupsType::STEAK);
  EXPECT_EQ(pickup.currentPickupsIndex(), 1);
  EXPECT_EQ(Shown(pickup), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(pickup.animator(), pickup.node().child(1).object().GetComponent<engine::Animator>());
  EXPECT_TRUE(Near(pickup.node().localPosition(), {0, 1.5f, 0}));
}

TEST_F(PickupsItemTest, InitializeShowsOnlyThatKindTakesItsAnimatorAndKeepsTheTemplateKind) {
  PickupsItem& pickup = MakePickup();
  // The kinds jump up and down, so the model shown before has to be hidden whichever side it is
  // on. Kind 1 is the template's own and is covered by the test above.
  for (int kind : {2, 4, 0, 3}) {
    pickup.Initialize(kind);
    std::vector<bool> expected(5, false);
    expected[static_cast<std::size_t>(kind)] = true;
    EXPECT_EQ(Shown(pickup), expected) << kind;
    EXPECT_EQ(pickup.currentPickupsIndex(), kind);
    EXPECT_EQ(pickup.animator(), pickup.node().child(kind).object().GetComponent<engine::Animator>()) << kind;
    EXPECT_EQ(pickup.pickupsType, PickupsType::STEAK) << "the starting kind stays";
    // The z of 7 is kept; x and y are replaced.
    EXPECT_TRUE(Near(pickup.node().localPosition(), {0, 1.5f, 7})) << kind;
  }
}

TEST_F(PickupsItemTest, AKindOutsideTheFiveIsRefusedByName) {
  PickupsItem& pickup = MakePickup();
  // Kind 2 is neither the first kind nor the template's, so a refused call that fell back to one
  // of those would show.
  pickup.Initialize(2);
  // -1 and 5 lie directly outside the valid range of 0 to 4.
  for (int kind : {-1, 5, 99}) {
    engine::LogCapture log;
    pickup.Initialize(kind);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "kind " + std::to_string(kind) + " is not a pickup kind"));
    EXPECT_EQ(pickup.currentPickupsIndex(), 2);
    EXPECT_EQ(Shown(pickup), (std::vector<bool>{false, false, true, false, false}));
  }
}

TEST_F(PickupsItemTest, WithoutGroundBelowItKeepsItsHeight) {
  PickupsItem& pickup = MakePickup({2, 4, 80});  // the ground ends at z = 50
  pickup.Initialize(0);
  // The height of 4 stays but x still goes from 2 to 0. The tolerance is zero because nothing is
  // measured here.
  EXPECT_TRUE(Near(pickup.node().localPosition(), {0, 4, 80}, 0));
}

TEST_F(PickupsItemTest, TheFlameCooksFoodWithItsSoundAndSetsOffBombs) {
  gameplay_testing::AnalyticsRecorder analytics;
  LevelRig rig(world);
  rig.RunToStartScreen();  // the manager has distributed itself
  const struct {
    PickupsType kind;
    const char* clip;  // null: no sound
    bool endsPlay;
  } cases[] = {
      {PickupsType::CHICKEN, "tone:sizzle", false},
      {PickupsType::STEAK, "tone:chime", false},
      {PickupsType::POPCORN, "tone:pop", false},
      {PickupsType::SMALL_BOMB, nullptr, true},
      {PickupsType::BIGBOMB, nullptr, true},
  };
  for (const auto& c : cases) {
    const int kind = static_cast<int>(c.kind);
    PickupsItem& pickup = MakePickup();
    pickup.Initialize(kind);
    world.Frames(1);
    engine::AudioSource& effects = *rig.manager->runtimeSource();
    // Cleared so that a sound from the case before cannot count: popcorn would otherwise leave its
    // clip for the small bomb, which must set none.
    effects.SetClip(nullptr);
    engine::LogCapture log;

    pickup.OnFlameTouch();
    if (c.clip != nullptr) {
      // Stops the test here if there is no clip, since the next line reads its name.
      ASSERT_NE(effects.clip(), nullptr) << kind;
      EXPECT_EQ(effects.clip()->name, c.clip) << kind;
      EXPECT_TRUE(effects.isPlaying()) << kind;
    } else {
      EXPECT_EQ(effects.clip(), nullptr) << kind;
    }
    // The manager carries out a request to end play in the next frame. The second bomb must have
    // its request executed as well, although the first has already ended play.
    world.Frames(1);
    EXPECT_EQ(log.Count("Executing: GAME_PLAY_ENDED"), c.endsPlay ? 1 : 0) << kind;
    // Bombs reach the same animator state as food; sound and end of play tell them apart.
    EXPECT_EQ(pickup.node().child(kind).object().GetComponent<engine::Animator>()->currentStateName(), "Cooked")
        << kind;
  }
}

}  // namespace
