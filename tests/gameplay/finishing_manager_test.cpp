/*
 * Runs the level's closing sequence frame by frame in a headless world: a successful end of play,
 * the camera and bowl moves, timed tapping on spice bottles, the chef eating, and the bite that
 * closes the level. ChefTable builds the scene and offers steps that stack: EndPlay applies the
 * result, RunToTapping adds the wait for tapping, and Tap then feeds input. The tests read the
 * outcome from the sequence itself, the GameManager's screens and labels, the save data and the
 * recorded analytics. Time moves only when a test runs frames, so the frame steps and their order
 * decide what each expectation sees.
 */
#include "gameplay/finishing_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/tween/easing.h"
#include "engine/log.h"
#include "engine/render/particle_effect.h"
#include "gameplay/target_follower.h"
#include "gameplay_rig.h"

namespace {

using gameplay_testing::AddProbeAnimator;
using gameplay_testing::AnalyticsRecorder;
using gameplay_testing::GameplayWorld;
using gameplay_testing::LevelRig;
using gameplay_testing::Near;

constexpr engine::Vec2 SCREEN_POINT{540, 960};
// Creation lifts the bowl 25 above this point, so the move that follows a success takes its height
// from 26 down to 1.5.
constexpr engine::Vec3 BOWL_START{0, 1, 200};
constexpr engine::Vec3 BOWL_POINT{0, 1.5f, 201};
constexpr engine::Vec3 COOKING_CAMERA{0, 6, 190};

// The chef's table in code: the chef (animators/Chef.json, whose eating clip calls
// BiteComplete after half a second) carrying the sequence, the bowl, `bottles` spice bottles
// (their animator one level down), the tapping panel's labels and bar, and the camera with its
// follower.
class ChefTable {
 public:
  // Everything hangs under an inactive stage until the last line, so the sequence becomes active
  // only once its references are set and its bottles exist. `bottles` may be at most seven, the
  // number of names below.
  explicit ChefTable(int bottles = 5) : rig(world) {
    follower = &rig.camera->object().AddComponent<TargetFollower>();
    engine::Object& stage = world->CreateObject("Stage");
    stage.SetActive(false);
    engine::Object& chef = world->CreateObject("Chef", &stage.node());
    auto chefController = world->assets().Load<engine::AnimatorController>("Chef");
    EXPECT_TRUE(chefController) << chefController.error();
    chefAnim = &chef.AddComponent<engine::Animator>();
    // The check above is an EXPECT because gtest's fatal assertions can't be used in a
    // constructor. On a failed load the error is reported and the chef goes without a controller.
    if (chefController) chefAnim->SetController(*chefController);
    sequence = &chef.AddComponent<FinishingManager>();
    sequence->chefAnim = chefAnim;
    sequence->chefMouthPoint = &world->CreateObject("Mouth", &chef.node());
    sequence->coockingCameraPosition = Point("CookingCamera", COOKING_CAMERA);
    sequence->cookingBowlPoint = Point("BowlPoint", BOWL_POINT);
    sequence->cookingBowl = Point("Bowl", BOWL_START);
    engine::Object& holder = world->CreateObject("Spices", &stage.node());
    const char* names[] = {"Salt", "Pepper", "Paprika", "Chili", "Saffron", "Cumin", "Thyme"};
    for (int i = 0; i < bottles; ++i) {
      engine::Object& bottle = world->CreateObject(names[i], &holder.node());
      AddProbeAnimator(world->CreateObject("Glass", &bottle.node()));
    }
    sequence->spiceBottlesHolder = &holder;
    sequence->currenXText = &world->CreateObject("Multiplier").AddComponent<engine::UiLabel>();
    sequence->currentSpiceNameText = &world->CreateObject("SpiceName").AddComponent<engine::UiLabel>();
    sequence->coundownText = &world->CreateObject("Countdown").AddComponent<engine::UiLabel>();
    sequence->fillSprite = &world->CreateObject("Bar").AddComponent<engine::UiImage>();
    stage.SetActive(true);
  }

  engine::Object* Point(const char* name, engine::Vec3 at) {
    engine::Object& o = world->CreateObject(name);
    o.node().SetPosition(at);
    return &o;
  }
  // Bottles are addressed by their order under the holder, which is the order of creation: 0 is
  // Salt, 1 is Pepper.
  engine::Object& Bottle(int i) const { return sequence->spiceBottlesHolder->node().child(i).object(); }
  engine::Animator& BottleAnim(int i) const {
    return *Bottle(i).node().child(0).object().GetComponent<engine::Animator>();
  }
  engine::Node& Bowl() const { return sequence->cookingBowl->node(); }

  // Ends play in success (or failure) and runs the frame that applies it.
  void EndPlay(bool success) {
    rig.RunToStartScreen();
    rig.manager->gameplayData->isGameoverSuccess = success;
    rig.manager->ChangeGameState(GameState::GAME_PLAY_ENDED);
    world.Frames(1);
  }
  // Ends play in success and runs until tapping has begun (the camera's one-second move).
  void RunToTapping() {
    EndPlay(true);
    // The cap of 200 frames lets a sequence that never reaches tapping end in a failed expectation
    // instead of a hang. The loop stops in the first tapping frame, with the full three seconds
    // still on the countdown.
    for (int i = 0; i < 200 && !sequence->isTapping(); ++i) world.Frames(1);
  }
  // One tap: pressed in one frame, lifted in the next.
  void Tap() {
    world->input().ReportPress(SCREEN_POINT);
    world.Frames(1);
    world->input().ReportRelease(SCREEN_POINT);
    world.Frames(1);
  }
  std::vector<bool> BottlesShown() const {
    std::vector<bool> shown;
    for (int i = 0; i < sequence->spiceBottlesHolder->node().childCount(); ++i) shown.push_back(Bottle(i).activeSelf());
    return shown;
  }

  // The order of these members matters: the rig keeps a reference to the world and is built from
  // it, and the recorder is installed before the GameManager exists. Destruction runs the other
  // way, so the world goes last.
  GameplayWorld world;
  AnalyticsRecorder analytics;
  LevelRig rig;
  // Points at a live component only until a success removes the follower; after that, ask the
  // camera object for it instead.
  TargetFollower* follower = nullptr;
  engine::Animator* chefAnim = nullptr;
  FinishingManager* sequence = nullptr;
};

// The expectations hold before any frame has run, so all of this happens on activation. The height
// is 1 + 25 = 26, compared with no tolerance, and no spice counts as used until tapping brings out
// the first bottle.
TEST(FinishingManagerTest, CreationNamesTheSpicesHidesTheBottlesAndLiftsTheBowl) {
  ChefTable table;
  EXPECT_EQ(table.sequence->spiceNames(), (std::vector<std::string>{"Salt", "Pepper", "Paprika", "Chili", "Saffron"}));
  EXPECT_EQ(table.BottlesShown(), std::vector<bool>(5, false));
  EXPECT_TRUE(Near(table.Bowl().position(), {0, 26, 200}, 0));
  EXPECT_TRUE(table.sequence->isRegisteredForInput());
  EXPECT_EQ(table.sequence->spicesUsed(), 0);
}

// The 100 frames leave ample time for a move to show if one had wrongly begun, and the tap
// afterwards must find the sequence still idle. Comparing the follower's pointer proves that it is
// the same component and not a new one.
TEST(FinishingManagerTest, AFailedPlayLeavesEverythingAndIgnoresTaps) {
  ChefTable table;
  table.EndPlay(false);
  table.world.Frames(100);
  table.Tap();
  EXPECT_EQ(table.rig.camera->object().GetComponent<TargetFollower>(), table.follower) << "still following";
  EXPECT_TRUE(Near(table.Bowl().position(), {0, 26, 200}, 0));
  EXPECT_EQ(table.BottlesShown(), std::vector<bool>(5, false));
  EXPECT_FALSE(table.sequence->isTapping());
  EXPECT_EQ(table.sequence->barProgress(), 0);
  EXPECT_EQ(table.chefAnim->currentStateName(), "Idle");
}

TEST(FinishingManagerTest, ASuccessMovesCameraAndBowlInOneSecondThenTappingStarts) {
  ChefTable table;
  const engine::Vec3 cameraStart = table.rig.camera->node().position();
  table.EndPlay(true);
  table.world.Frames(1);
  EXPECT_EQ(table.rig.camera->object().GetComponent<TargetFollower>(), nullptr) << "the follower is removed";
  // A tap during the move does nothing.
  table.Tap();
  EXPECT_EQ(table.sequence->barProgress(), 0);
  EXPECT_FALSE(table.sequence->isTapping());

  table.world.RunUntil(table.world->time().time() + 0.5f, 0.02f);
  EXPECT_FALSE(Near(table.rig.camera->node().position(), COOKING_CAMERA));
  EXPECT_FALSE(Near(table.rig.camera->node().position(), cameraStart));
  // Both moves began in the same frame and last a second: the camera's share of its way is the
  // elapsed share (no easing), and the bowl's is that share bounced out.
  const float elapsed =
      (table.rig.camera->node().position().z - cameraStart.z) / (COOKING_CAMERA.z - cameraStart.z);
  const float bowlShare = (table.Bowl().position().y - (BOWL_START.y + 25)) / (BOWL_POINT.y - (BOWL_START.y + 25));
  EXPECT_NEAR(bowlShare, engine::ApplyEase(engine::Ease::OutBounce, elapsed), 1e-4f) << elapsed;
  for (int i = 0; i < 30 && !table.sequence->isTapping(); ++i) table.world.Frames(1);
  ASSERT_TRUE(table.sequence->isTapping());
  EXPECT_TRUE(Near(table.rig.camera->node().position(), COOKING_CAMERA, 1e-4f));
  EXPECT_TRUE(Near(table.Bowl().position(), BOWL_POINT, 1e-4f));

  // Tapping begins with the first bottle out, reading 1X.
  EXPECT_EQ(table.BottlesShown(), (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(table.sequence->currenXText->text(), "1X");
  EXPECT_EQ(table.sequence->currentSpiceNameText->text(), "Salt");
  EXPECT_EQ(table.sequence->fillSprite->fillAmount(), 0);
  EXPECT_TRUE(LevelRig::Shown(table.rig.manager->gameCustomUI));
  // The count covers the bottle now out, even before its bar is filled, which is why a player who
  // never taps still ends with a multiplier of 1.
  EXPECT_EQ(table.sequence->spicesUsed(), 1);
}

// Four taps fill a bar. The fourth never leaves a full bar on display: the bar is back at 0, the
// first bottle is hidden and the second is out with its name and multiplier.
TEST(FinishingManagerTest, TapsFillTheBarAQuarterAtATimeAndBringOutTheNextBottle) {
  ChefTable table;
  table.RunToTapping();
  for (int tap = 1; tap <= 3; ++tap) {
    table.Tap();
    EXPECT_FLOAT_EQ(table.sequence->fillSprite->fillAmount(), 0.25f * static_cast<float>(tap));
    EXPECT_EQ(table.BottleAnim(0).currentStateName(), "Shake");
  }
  table.Tap();  // the fourth fills the bar; the next bottle comes out in the same frame
  EXPECT_EQ(table.BottlesShown(), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(table.sequence->currenXText->text(), "2X");
  EXPECT_EQ(table.sequence->currentSpiceNameText->text(), "Pepper");
  EXPECT_EQ(table.sequence->fillSprite->fillAmount(), 0);
  EXPECT_EQ(table.sequence->spicesUsed(), 2);
}

TEST(FinishingManagerTest, TheMultiplierLabelPulsesToTwiceItsSizeAndBack) {
  ChefTable table;
  table.RunToTapping();
  engine::Node& label = table.sequence->currenXText->node();
  float largest = 1;
  const float start = table.world->time().time();
  // The pulse starts with tapping, so it is followed from the first tapping frame. The scale must
  // stay above 1 for the first 0.24 seconds only, since it may be back at rest later, and the
  // final check needs it at exactly 1 by 0.6 seconds. A largest value of 2 means that some frame
  // showed the peak itself.
  while (table.world->time().time() < start + 0.6f) {
    table.world.Frames(1);
    largest = std::max(largest, label.localScale().x);
    if (table.world->time().time() < start + 0.24f) {
      EXPECT_GT(label.localScale().x, 1.0f);
    }
  }
  EXPECT_FLOAT_EQ(largest, 2.0f);
  EXPECT_TRUE(Near(label.localScale(), {1, 1, 1}, 0));
}

TEST(FinishingManagerTest, TheCountdownShowsTheTimeLeftAndTappingEndsTheFrameAfterItRunsOut) {
  ChefTable table;
  table.RunToTapping();
  // A sixteenth of a second is exact in binary, so 48 subtractions from 3 leave exactly 0 with no
  // rounding drift. Tapping is still on in frame 48, when the text reads zero, and ends in frame
  // 49. The entry at index i belongs to frame i + 1, so shown[3] is 3 - 4/16 = 2.75.
  constexpr float DT = 0.0625f;  // 48 frames make exactly 3 seconds
  std::vector<std::string> shown;
  for (int frame = 1; frame <= 48; ++frame) {
    table.world.Frames(1, DT);
    shown.push_back(table.sequence->coundownText->text());
    ASSERT_TRUE(table.sequence->isTapping()) << frame;
  }
  EXPECT_EQ(shown.front(), "2.9 sec");  // 2.9375 rounded
  EXPECT_EQ(shown[3], "2.8 sec");       // 2.75
  EXPECT_EQ(shown[5], "2.6 sec");       // 2.625
  EXPECT_EQ(shown[11], "2.3 sec");      // 2.25: halves round away from zero
  EXPECT_EQ(shown.back(), "0.0 sec");
  table.world.Frames(1, DT);
  EXPECT_FALSE(table.sequence->isTapping());
  EXPECT_EQ(table.sequence->coundownText->text(), "0.0 sec") << "keeps the last value";
  EXPECT_FALSE(LevelRig::Shown(table.rig.manager->gameCustomUI));
  EXPECT_FALSE(table.sequence->spiceBottlesHolder->activeSelf());

  table.Tap();
  EXPECT_EQ(table.sequence->barProgress(), 0) << "a tap after the end does nothing";
  EXPECT_EQ(table.sequence->fillSprite->fillAmount(), 0);
  // No tap came before the countdown ended, so Idle shows that the late one didn't shake the
  // bottle either.
  EXPECT_EQ(table.BottleAnim(0).currentStateName(), "Idle");
}

TEST(FinishingManagerTest, TheLastFullBarEndsTappingInItsFrameAfterThatFramesCountdown) {
  ChefTable table(1);
  table.RunToTapping();
  for (int tap = 0; tap < 3; ++tap) table.Tap();
  // Three taps leave the only bottle's bar at 0.75, so the single press below completes it. That
  // frame still takes its 0.0625 seconds off the countdown and updates the text before tapping
  // ends and the chef starts eating.
  const float before = table.sequence->countdownTime();
  table.world->input().ReportPress(SCREEN_POINT);
  table.world.Frames(1, 0.0625f);
  EXPECT_FALSE(table.sequence->isTapping());
  EXPECT_FALSE(LevelRig::Shown(table.rig.manager->gameCustomUI));
  EXPECT_EQ(table.sequence->spicesUsed(), 1);
  EXPECT_FLOAT_EQ(table.sequence->countdownTime(), before - 0.0625f);
  char shown[32];
  // Rounding to tenths first sends halves away from zero. Formatting alone would commonly turn an
  // exact 2.25 into 2.2, where the label shows 2.3.
  std::snprintf(shown, sizeof shown, "%.1f sec", std::round(table.sequence->countdownTime() * 10.0) / 10.0);
  EXPECT_EQ(table.sequence->coundownText->text(), shown) << "the time left after this frame";
  EXPECT_EQ(table.chefAnim->currentStateName(), "Eating");
}

// The multiplier is one plus the number of full bars, capped at the number of bottles: 11 taps
// give 1 + 11 / 4 = 3, and 12 taps on two bottles give 2 instead of 4. The verdict follows the
// multiplier alone: 1 is Yuck!, 2 is Trash!, 3 and 4 are Cool!, 5 is Nom Nom!. SpiceMixedWell is
// set from 3 up.
TEST(FinishingManagerTest, TheMultiplierFollowsTheTapCountAndPicksTheVerdict) {
  const struct {
    int bottles, taps, multiplier;
    bool mixedWell;
    const char* verdict;
  } cases[] = {
      {5, 0, 1, false, "Yuck!"},   {5, 3, 1, false, "Yuck!"},    {5, 4, 2, false, "Trash!"},
      {5, 7, 2, false, "Trash!"},  {5, 8, 3, true, "Cool!"},     {5, 11, 3, true, "Cool!"},
      {5, 12, 4, true, "Cool!"},   {5, 15, 4, true, "Cool!"},    {5, 16, 5, true, "Nom Nom!"},
      {5, 19, 5, true, "Nom Nom!"}, {5, 20, 5, true, "Nom Nom!"}, {5, 26, 5, true, "Nom Nom!"},
      {2, 12, 2, false, "Trash!"},
  };
  for (const auto& c : cases) {
    ChefTable table(c.bottles);
    table.RunToTapping();
    for (int tap = 0; tap < c.taps; ++tap) table.Tap();
    if (c.taps >= 4 * c.bottles) {
      EXPECT_FALSE(table.sequence->isTapping()) << c.taps << ": the last full bar ends tapping at once";
    }
    // The countdown runs out, the chef eats, and the bite half a second later closes the level.
    table.world.RunUntil(table.world->time().time() + 4, 0.02f);
    EXPECT_FALSE(table.sequence->isTapping());
    EXPECT_EQ(table.sequence->spicesUsed(), c.multiplier) << c.bottles << " bottles, " << c.taps << " taps";
    EXPECT_EQ(table.chefAnim->GetBool("SpiceMixedWell"), c.mixedWell) << c.taps;
    EXPECT_EQ(table.rig.manager->chefFeedbackText->text(), c.verdict) << c.taps;
    EXPECT_EQ(table.rig.savefiles->LoadGameData()->currentLevelNumber, 1) << c.taps << ": advanced once";
  }
}

TEST(FinishingManagerTest, TheBiteShowsTheSuccessAndClosesTheLevelOnce) {
  ChefTable table;
  table.RunToTapping();
  // 3.1 seconds lies between the end of the countdown at 3 and the bite about half a second later,
  // so the chef is caught eating with the bowl still there. The further 0.6 seconds go past the
  // bite.
  table.world.RunUntil(table.world->time().time() + 3.1f, 0.02f);
  ASSERT_FALSE(table.sequence->isTapping());
  EXPECT_EQ(table.chefAnim->currentStateName(), "Eating");
  EXPECT_TRUE(table.sequence->cookingBowl->activeSelf()) << "not eaten before the bite";
  EXPECT_FALSE(LevelRig::Shown(table.rig.manager->gameSuccessUI));

  table.world.RunUntil(table.world->time().time() + 0.6f, 0.02f);
  EXPECT_FALSE(table.sequence->cookingBowl->activeSelf());
  EXPECT_TRUE(LevelRig::Shown(table.rig.manager->gameSuccessUI));
  EXPECT_TRUE(table.rig.manager->gameOverEffect->isPlaying());
  EXPECT_EQ(table.rig.manager->runtimeSource()->clip(), table.rig.manager->gameWinAudioClip);
  EXPECT_EQ(table.rig.manager->chefFeedbackText->text(), "Yuck!");
  EXPECT_EQ(table.analytics.events(), std::vector<std::string>{"complete World01 Level 1"});

  // The eating clip loops and calls again; a direct call too: the level stays closed once.
  table.world.RunUntil(table.world->time().time() + 2, 0.02f);
  table.sequence->BiteComplete();
  EXPECT_EQ(table.rig.savefiles->LoadGameData()->currentLevelNumber, 1);
  EXPECT_EQ(table.analytics.events().size(), 1u);
}

// Called once before play has ended and once during tapping; neither call may hide the bowl or
// record a completed level.
TEST(FinishingManagerTest, ABiteBeforeTheChefEatsDoesNothing) {
  ChefTable table;
  table.sequence->BiteComplete();
  table.RunToTapping();
  table.sequence->BiteComplete();
  EXPECT_TRUE(table.sequence->cookingBowl->activeSelf());
  EXPECT_TRUE(table.analytics.events().empty());
}

TEST(FinishingManagerTest, WithoutBottlesTheChefEatsAtOnceAndTheLevelStillCloses) {
  // The capture starts before the table is built, so an error logged during construction is caught
  // as well. A multiplier of 0 gets the same verdict as 1.
  engine::LogCapture log;
  ChefTable table(0);
  table.RunToTapping();
  table.world.RunUntil(table.world->time().time() + 2, 0.02f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "spiceBottlesHolder has no bottle"));
  EXPECT_EQ(table.sequence->spicesUsed(), 0);
  EXPECT_EQ(table.rig.manager->chefFeedbackText->text(), "Yuck!");
  EXPECT_EQ(table.rig.savefiles->LoadGameData()->currentLevelNumber, 1);
}

// Lookup is by exact string, odd spellings included, so renaming a member means changing its name
// here too. The type is checked with ASSERT because the lines after it dereference the pointer.
TEST(FinishingManagerTest, PublishesItsFieldsAndTheBite) {
  const engine::TypeInfo* type = engine::TypeRegistry::Find("FinishingManager");
  ASSERT_NE(type, nullptr);
  for (const char* field : {"chefAnim", "chefMouthPoint", "coockingCameraPosition", "cookingBowlPoint", "cookingBowl",
                            "spiceBottlesHolder", "currenXText", "currentSpiceNameText", "coundownText", "fillSprite"}) {
    EXPECT_NE(type->FindField(field), nullptr) << field;
  }
  EXPECT_NE(type->FindMethod("BiteComplete"), nullptr);
}

}  // namespace
