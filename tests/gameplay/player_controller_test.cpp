/*
 * Drives the lighter through small levels built in code and checks its speed ramp, look choice,
 * start press, running, collisions, pickups and error messages. Level wires a PlayerController
 * into a world, and its rig supplies the manager and the start screen. A typical test builds a
 * Level, places things at z = 3, calls StartPlay, steps frames with RunTo and then reads the state
 * of controller, manager and animators. Frame counts matter: the controller and the manager change
 * state in different frames, and a press made after a physics step takes effect on contacts in the
 * next one.
 */
#include "gameplay/player_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/random.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_rect.h"
#include "gameplay/pickups_item.h"
#include "gameplay_rig.h"

namespace {

using gameplay_testing::AddProbeAnimator;
using gameplay_testing::AnalyticsRecorder;
using gameplay_testing::GameplayWorld;
using gameplay_testing::LevelRig;
using gameplay_testing::Near;

// The button test relies on its centred button lying under this point, so a move of the point must
// keep the two together.
constexpr engine::Vec2 SCREEN_POINT{540, 960};

// A level in code: ground from z = -10 to 1000 at height 0, the finish line at z = 100 and the
// lighter (layer 8, kinematic trigger sphere, three looks, a broken look, a flame).
class Level {
 public:
  // The finish distance sets the speed ramp, so tests that start far down the track pass their own
  // values here.
  explicit Level(engine::Vec3 lighterStart = {0, 1, 0}, float finishZ = 100) : rig(world) {
    gameplay_testing::Ground(*world, 0, -10, 1000);
    finish = &world->CreateObject("FinishLine");
    finish->node().SetPosition({0, 0, finishZ});

    // The lighter is assembled below an inactive parent, so that its references are filled in
    // before it comes to life. Added to an active object, the controller would report the missing
    // references at once, as the last test shows.
    engine::Object& stage = world->CreateObject("Stage");
    stage.SetActive(false);
    engine::Object& body = world->CreateObject("Lighter", &stage.node());
    body.SetLayer(ConstantManager::PLAYER_LAYER);
    body.node().SetPosition(lighterStart);
    body.AddComponent<engine::RigidBody>().SetIsKinematic(true);
    auto& sphere = body.AddComponent<engine::SphereCollider>();
    sphere.SetRadius(0.5f);
    sphere.SetIsTrigger(true);
    ownAnim = &AddProbeAnimator(body);
    lighter = &body.AddComponent<PlayerController>();
    lighter->finishLine = finish;
    lighter->flameAnim = &AddProbeAnimator(world->CreateObject("Flame", &body.node()));
    for (const char* look : {"Red", "Blue", "Gold"}) lighter->vfxs.emplace_back(&world->CreateObject(look, &body.node()));
    lighter->brokenPlayerVFX = &world->CreateObject("Broken", &body.node());
    lighter->brokenPlayerVFX->SetActive(false);
    // Wakes the finished lighter. Its look is already chosen when the constructor returns, so the
    // random seed has to be set before a Level is built.
    stage.SetActive(true);
  }

  // Runs to the start screen and starts play with a press; with `holdFlame` false the finger
  // is lifted in the next frame.
  void StartPlay(bool holdFlame) {
    // The press must come after the start screen is reached; a finger that is already down by then
    // starts nothing.
    rig.RunToStartScreen();
    world->input().ReportPress(SCREEN_POINT);
    world.Frames(1);
    if (!holdFlame) {
      // The release gets a frame of its own, so that the press has already started play. The
      // lighter has therefore had one more frame than with the flame held.
      world->input().ReportRelease(SCREEN_POINT);
      world.Frames(1);
    }
  }
  void Press() { world->input().ReportPress(SCREEN_POINT); }
  void Release() { world->input().ReportRelease(SCREEN_POINT); }
  // Frames until the lighter's z reaches `z` (at most `limit` frames).
  void RunTo(float z, int limit = 2000) {
    for (int i = 0; i < limit && lighter->node().position().z < z; ++i) world.Frames(1);
  }

  // A static box on `layer` across the track at `z`.
  engine::Object& Obstacle(int layer, float z, const char* name = "Obstacle") {
    engine::Object& o = world->CreateObject(name);
    o.SetLayer(layer);
    o.node().SetPosition({0, 0.5f, z});
    // One unit deep: placed at z = 3 it spans 2.5 to 3.5. With the lighter's radius of 0.5,
    // contact lasts from about z = 2 to z = 4.
    o.AddComponent<engine::BoxCollider>().SetSize({4, 2, 1});
    return o;
  }
  PickupsItem& Pickup(PickupsType kind, float z) {
    // Neither the template nor the component is checked for null, so a world without a usable
    // "Pickup" template fails here and not in an expectation.
    engine::Object* copy = world->Instantiate(*world->LoadTemplate("Pickup"), nullptr);
    copy->node().SetPosition({0, 0, z});
    auto& item = *copy->GetComponent<PickupsItem>();
    item.Initialize(static_cast<std::int32_t>(kind));
    return item;
  }

  // Both halves of the swap are required: the broken look is shown and the chosen look is hidden.
  bool Broken() const {
    return lighter->brokenPlayerVFX->activeSelf() &&
           !lighter->vfxs[static_cast<std::size_t>(lighter->playerVFXIndex())]->activeSelf();
  }
  // Reads what the animator was told, whereas lighterOn() is the controller's own state; tests
  // compare both to see that they agree.
  bool FlameOn() const { return lighter->flameAnim->GetBool("On"); }

  // The rig is constructed from the world, so the world has to be declared before it and outlives
  // it on destruction.
  GameplayWorld world;
  AnalyticsRecorder analytics;
  LevelRig rig;
  engine::Object* finish = nullptr;
  engine::Animator* ownAnim = nullptr;
  PlayerController* lighter = nullptr;
};

TEST(PlayerControllerSpeed, RampsLinearlyFromTheStartLineToTheFinishLine) {
  const struct {
    float z, finishZ, speed;
  } cases[] = {
      {-20, 100, 5}, {0, 100, 5}, {25, 100, 6.25f}, {50, 100, 7.5f}, {100, 100, 10}, {140, 100, 10},
      {50, 0, 5},  // no ramp without a finish line ahead
      {-50, -100, 7.5f},
  };
  // With base 5 and extra 5, z = 25 of 100 gives 5 + 5 * 0.25 = 6.25. Positions outside the track
  // stay at 5 or 10. A finish at -100 still ramps, as -50 / -100 is 0.5 and gives 7.5.
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(PlayerController::SpeedAt(c.z, c.finishZ, 5, 5), c.speed) << c.z << " " << c.finishZ;
  }
  // Different base and extra values show which argument is which: 2 + 8 * 0.5 = 6, while swapped
  // they would give 9.
  EXPECT_FLOAT_EQ(PlayerController::SpeedAt(50, 100, 2, 8), 6);
}

TEST(PlayerControllerLook, ShowsExactlyOneLookAndHidesTheBrokenOne) {
  std::vector<bool> seen(3, false);
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    // Seeding comes before the Level, since the look is picked during its construction. Fixed
    // seeds keep the set of looks seen the same from run to run.
    engine::Random::Seed(seed);
    Level level;
    const int index = level.lighter->playerVFXIndex();
    // These stop the test before a bad index is used on the vector below.
    ASSERT_GE(index, 0);
    ASSERT_LT(index, 3);
    seen[static_cast<std::size_t>(index)] = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(level.lighter->vfxs[static_cast<std::size_t>(i)]->activeSelf(), i == index);
    EXPECT_FALSE(level.lighter->brokenPlayerVFX->activeSelf());
  }
  EXPECT_EQ(seen, std::vector<bool>(3, true)) << "every look is chosen for some seed";
}

TEST(PlayerControllerRun, DataLoadSetsOneTaskAndClearsTheStoredSuccess) {
  Level level;
  GameplayData stored;
  // A success is stored first, so that the false seen after loading proves a reset and not just a
  // default.
  stored.isGameoverSuccess = true;
  level.rig.savefiles->SaveGameData(stored);
  level.rig.RunToStartScreen();
  EXPECT_EQ(level.rig.manager->totalGivenTask, 1);
  EXPECT_FALSE(level.rig.manager->gameplayData->isGameoverSuccess);
  EXPECT_EQ(level.lighter->gameState, GameState::GAME_INITIALIZED);
}

TEST(PlayerControllerRun, TheFirstPressStartsPlayAndLightsTheFlameInTheSameFrame) {
  Level level;
  level.rig.RunToStartScreen();
  // Idle frames show that reaching the start screen does not start play by itself.
  level.world.Frames(3);
  EXPECT_FALSE(level.ownAnim->GetBool("Start"));
  level.Press();
  level.world.Frames(1);
  EXPECT_EQ(level.lighter->gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_EQ(level.rig.manager->gameState, GameState::GAME_INITIALIZED) << "the manager applies it next frame";
  EXPECT_TRUE(level.ownAnim->GetBool("Start"));
  EXPECT_TRUE(level.lighter->lighterOn());
  EXPECT_TRUE(level.FlameOn());
  level.world.Frames(1);
  EXPECT_EQ(level.rig.manager->gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_TRUE(level.FlameOn()) << "held";
  level.Release();
  level.world.Frames(1);
  EXPECT_FALSE(level.FlameOn()) << "out in the first frame the finger is up";
  level.Press();
  level.world.Frames(1);
  EXPECT_TRUE(level.FlameOn());
}

TEST(PlayerControllerRun, AFingerDownBeforeTheStartScreenStartsNothingUntilPressedAgain) {
  Level level;
  level.Press();
  level.rig.RunToStartScreen();
  // The finger stays down all this time, so a held finger is shown not to count as a press,
  // however long it lasts.
  level.world.Frames(5);
  EXPECT_EQ(level.lighter->gameState, GameState::GAME_INITIALIZED);
  EXPECT_FALSE(level.FlameOn());
  EXPECT_EQ(level.lighter->node().position().z, 0.0f) << "does not run";
  // Without this release the next report would not be a new press.
  level.Release();
  level.world.Frames(1);
  level.Press();
  level.world.Frames(1);
  EXPECT_EQ(level.lighter->gameState, GameState::GAME_PLAY_STARTED);
}

TEST(PlayerControllerRun, APressOnAButtonOfTheStartScreenIsTheButtonsAndStartsNothing) {
  Level level;
  engine::Object& canvas = level.world->CreateObject("Canvas");
  canvas.AddComponent<engine::UiCanvas>();
  engine::Object& account = level.world->CreateObject("AccountButton", &canvas.node());
  engine::UiRect& rect = account.AddComponent<engine::UiRect>();
  rect.SetAnchor(engine::UiAnchor::Point({0.5f, 0.5f}));
  rect.SetSize({200, 100});
  account.AddComponent<engine::UiImage>();
  int clicks = 0;
  account.AddComponent<engine::UiButton>().AddListener([&clicks] { ++clicks; });
  level.rig.RunToStartScreen();
  level.Press();
  level.world.Frames(1);
  level.Release();
  level.world.Frames(1);
  // Confirms that the press really landed on the button, so the unchanged game state below is not
  // due to a press that went nowhere.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(level.lighter->gameState, GameState::GAME_INITIALIZED);
  // A press beside it starts play as always.
  level.world->input().ReportPress({540, 1500});
  level.world.Frames(1);
  EXPECT_EQ(level.lighter->gameState, GameState::GAME_PLAY_STARTED);
}

TEST(PlayerControllerRun, EachPhysicsStepCoversTheRampSpeedOnTheGround) {
  // Starts halfway along the ramp, where the speed is 7.5 and a 0.02 s step covers about 0.15, so
  // a wrong ramp shows up clearly. The start height of 1 also lets the test see the lighter come
  // down to the ground.
  Level level({0, 1, 50});
  level.StartPlay(false);
  const float fixedStep = level.world->time().fixedDeltaTime();
  for (int step = 0; step < 3; ++step) {
    const engine::Vec3 before = level.lighter->node().position();
    level.world.Frames(1);  // one physics step per 0.02 s frame
    // The speed belongs to the position at which the step begins, so it is computed from `before`
    // and not from where the lighter ends up.
    const float speed = PlayerController::SpeedAt(before.z, 100, 5, 5);
    EXPECT_FLOAT_EQ(level.lighter->speed(), speed);
    const engine::Vec3 at = level.lighter->node().position();
    EXPECT_FLOAT_EQ(at.z, before.z + speed * fixedStep);
    EXPECT_EQ(at.x, 0);
    // The engine's ray casts against boxes are exact to a few hundredths.
    EXPECT_NEAR(at.y, 0, 0.03f) << "on the ground";
  }
}

TEST(PlayerControllerRun, WithoutGroundBelowItKeepsItsHeightAndStillRuns) {
  Level level({0, 3, 2000}, 3000);  // the ground ends at z = 1000
  level.StartPlay(false);
  const float z = level.lighter->node().position().z;
  level.world.Frames(10);
  EXPECT_GT(level.lighter->node().position().z, z);
  // Exact equality is meant: with no ground found, the height must not be touched at all.
  EXPECT_EQ(level.lighter->node().position().y, 3.0f);
}

TEST(PlayerControllerRun, WhatItMeetsIsToldApartByTheOtherLayer) {
  enum class Outcome { Success, Failure, SensorFired, Nothing };
  const struct {
    const char* name;
    int layer;
    bool flame;
    Outcome outcome;
  } cases[] = {
      {"finish", ConstantManager::DESTINATION_LAYER, false, Outcome::Success},
      {"enemy, flame out", ConstantManager::ENEMY_LAYER, false, Outcome::Failure},
      {"enemy, flame on", ConstantManager::ENEMY_LAYER, true, Outcome::Failure},
      {"sensor, flame on", ConstantManager::SENSOR, true, Outcome::SensorFired},
      {"sensor, flame out", ConstantManager::SENSOR, false, Outcome::Nothing},
      {"other layer", ConstantManager::BOUNDARY_LAYER, true, Outcome::Nothing},
  };
  for (const auto& c : cases) {
    Level level;
    engine::Object& thing = level.Obstacle(c.layer, 3);
    // Each obstacle gets an animator, not just the sensors, so that the cases that should leave it
    // in "Idle" can be checked too.
    engine::Animator& sensor = AddProbeAnimator(thing);
    level.StartPlay(c.flame);
    // The far side of the obstacle is well behind at z = 6. In the cases that end play the lighter
    // stops near z = 2, so this runs to its frame limit.
    level.RunTo(6);
    level.world.Frames(2);  // an end request is applied one frame later

    const bool ended = level.rig.manager->gameState == GameState::GAME_PLAY_ENDED;
    EXPECT_EQ(ended, c.outcome == Outcome::Success || c.outcome == Outcome::Failure) << c.name;
    // False both after a failure and while play goes on; the check of `ended` above tells these
    // two apart.
    EXPECT_EQ(level.rig.manager->gameplayData->isGameoverSuccess, c.outcome == Outcome::Success) << c.name;
    EXPECT_EQ(level.Broken(), c.outcome == Outcome::Failure) << c.name;
    EXPECT_EQ(sensor.currentStateName(), c.outcome == Outcome::SensorFired ? "Execute" : "Idle") << c.name;
  }
}

// As food cooks on any step of contact, a sensor is set off by a press that starts while the
// lighter is already on it; one that starts after the lighter has left it does nothing.
TEST(PlayerControllerRun, APressThatStartsWhileOnASensorSetsItOff) {
  // 2.9 lies within the contact range of about 2 to 4 and 4.5 lies beyond it. The 3.5 used below
  // just separates the two cases.
  for (const float pressAt : {2.9f, 4.5f}) {
    Level level;
    engine::Animator& sensor = AddProbeAnimator(level.Obstacle(ConstantManager::SENSOR, 3));
    level.StartPlay(false);
    level.RunTo(pressAt);
    level.Press();
    level.RunTo(6);
    // The finger is still down in both cases, so an idle sensor in the second one is not due to an
    // unlit flame.
    EXPECT_TRUE(level.FlameOn());
    EXPECT_EQ(sensor.currentStateName(), pressAt < 3.5f ? "Execute" : "Idle") << "pressed at z " << pressAt;
  }
}

TEST(PlayerControllerRun, GameOverLightsTheFlameAfterASuccessAndPutsItOutAfterAFailure) {
  for (bool success : {true, false}) {
    Level level;
    level.Obstacle(success ? ConstantManager::DESTINATION_LAYER : ConstantManager::ENEMY_LAYER, 3);
    // The finger is up for the success and down for the failure: the outcome decides.
    level.StartPlay(!success);
    level.RunTo(4);
    level.world.Frames(2);
    ASSERT_EQ(level.rig.manager->gameState, GameState::GAME_PLAY_ENDED) << success;
    EXPECT_EQ(level.lighter->lighterOn(), success);
    EXPECT_EQ(level.FlameOn(), success);
    EXPECT_FALSE(level.ownAnim->GetBool("Start"));
    const float z = level.lighter->node().position().z;
    // More frames with the finger unchanged, so a controller that still followed the finger would
    // flip the flame here.
    level.world.Frames(5);
    EXPECT_EQ(level.lighter->node().position().z, z) << "stopped";
    EXPECT_EQ(level.FlameOn(), success) << "the finger no longer matters";
  }
}

TEST(PlayerControllerPickups, TheBurningFlameCooksFoodOnceAndPlayGoesOn) {
  Level level;
  PickupsItem& chicken = level.Pickup(PickupsType::CHICKEN, 3);
  auto* collider = chicken.object().GetComponent<engine::Collider>();
  level.StartPlay(true);
  level.RunTo(3);
  // Contact begins before the lighter's centre reaches the pickup, so the food is already handled
  // at z = 3. The disabled collider keeps later steps of the same pass from handling it again.
  EXPECT_FALSE(collider->enabled()) << "handled once";
  EXPECT_EQ(chicken.animator()->currentStateName(), "Cooked");
  EXPECT_EQ(level.rig.manager->runtimeSource()->clip()->name, "tone:sizzle");
  level.RunTo(8);
  EXPECT_EQ(level.rig.manager->gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_FALSE(level.Broken());
}

TEST(PlayerControllerPickups, ABombPassedWithTheFlameOutIsHarmless) {
  Level level;
  PickupsItem& bomb = level.Pickup(PickupsType::BIGBOMB, 3);
  level.StartPlay(false);
  level.RunTo(8);
  level.world.Frames(2);
  EXPECT_EQ(level.rig.manager->gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_FALSE(level.Broken());
  // Still enabled, because a bomb passed with the flame out does not count as handled.
  EXPECT_TRUE(bomb.object().GetComponent<engine::Collider>()->enabled());
  EXPECT_EQ(bomb.animator()->currentStateName(), "Idle");
}

TEST(PlayerControllerPickups, LightingTheFlameWhileOverABombBreaksTheLighter) {
  Level level;
  PickupsItem& bomb = level.Pickup(PickupsType::SMALL_BOMB, 3);
  auto* collider = bomb.object().GetComponent<engine::Collider>();
  level.StartPlay(false);
  // Already over the bomb with the flame out, which must do no harm yet.
  level.RunTo(2.9f);
  ASSERT_FALSE(level.Broken());
  level.Press();
  level.world.Frames(1);  // the flame lights in this frame's update, after its physics step
  EXPECT_FALSE(level.Broken());
  // This frame's physics step is the first to find the flame lit while touching the bomb, so the
  // lighter breaks now. The manager ends play one frame later still.
  level.world.Frames(1);
  EXPECT_TRUE(level.Broken());
  EXPECT_FALSE(collider->enabled());
  EXPECT_EQ(bomb.animator()->currentStateName(), "Cooked");
  level.world.Frames(1);
  EXPECT_EQ(level.rig.manager->gameState, GameState::GAME_PLAY_ENDED);
  EXPECT_FALSE(level.rig.manager->gameplayData->isGameoverSuccess);
}

TEST(PlayerControllerPickups, AColliderOnThePickupsLayerWithoutAPickupIsIgnored) {
  Level level;
  engine::Object& stray = level.Obstacle(ConstantManager::PICKUPS_LAYER, 3, "Stray");
  // The flame is held, so it is the missing PickupsItem that makes the contact do nothing, not an
  // unlit flame.
  level.StartPlay(true);
  level.RunTo(6);
  EXPECT_TRUE(stray.GetComponent<engine::Collider>()->enabled());
  EXPECT_EQ(level.rig.manager->gameState, GameState::GAME_PLAY_STARTED);
}

TEST(PlayerControllerData, MissingReferencesAreNamedAtCreation) {
  GameplayWorld world;
  // The capture has to exist before the component is added, since the messages are written during
  // creation and no frame is run.
  engine::LogCapture log;
  world->CreateObject("Lighter").AddComponent<PlayerController>();
  for (const char* field : {"finishLine", "flameAnim", "brokenPlayerVFX", "vfxs", "the lighter's own object"}) {
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, std::string(field) + " holds no")) << field;
  }
}

}  // namespace
