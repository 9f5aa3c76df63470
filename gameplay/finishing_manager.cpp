/*
 * Runs the scene after a won level as a chain of phases that only moves forward: Waiting, Moving,
 * Tapping, Eating, Done. OnGameOver starts the camera and bowl moves, and the end of the camera
 * move calls StartTapping. OnTapStart fills the bar, while OnFrame turns a full bar into the next
 * bottle and runs the countdown. Running out of time or of bottles leads through EndOfTapping to
 * EatToChef, and BiteComplete closes the level through GameManager. nextSpice carries the result
 * along: it is the index of the next bottle, the count of those used, and so the score multiplier.
 */
#include "gameplay/finishing_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/camera.h"
#include "engine/tween/easing.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/render/particle_effect.h"
#include "engine/tween/tween_system.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "framework/mox_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/scene_reference.h"
#include "gameplay/target_follower.h"

namespace {

using gameplay_detail::ReportMissing;
using gameplay_detail::Required;

constexpr const char* TYPE = "FinishingManager";
// A bool and a trigger on the chef's animator, then a trigger on the bottle's; the names must
// match the parameters defined there.
constexpr const char* SPICE_MIXED_WELL = "SpiceMixedWell";
constexpr const char* EAT = "Eat";
constexpr const char* SHAKE = "Shake";
// From this many spices on the chef finds the food well mixed.
constexpr std::int32_t WELL_MIXED_SPICES = 3;
// Above this count EatToChef leaves the chef's bool as it is, and GameManager has no verdict
// either.
constexpr std::int32_t MOST_JUDGED_SPICES = 5;

// The remaining seconds with one decimal, halves rounded away from zero, and " sec".
std::string CountdownText(float seconds) {
  // 2.25 becomes 22.5, then 23, and shows as "2.3 sec". Formatting alone would usually give 2.2,
  // since printf rounds an exact half to even.
  double rounded = std::round(static_cast<double>(seconds) * 10.0) / 10.0;
  if (rounded == 0) rounded = 0;  // no "-0.0"
  // Room for the largest float: 39 digits, a sign, one decimal with its point, " sec" and the
  // terminator make 47.
  char text[48];
  std::snprintf(text, sizeof text, "%.1f sec", rounded);
  return text;
}

}  // namespace

void FinishingManager::Describe(engine::TypeBuilder<FinishingManager>& t) {
  t.Field<&FinishingManager::chefAnim>("chefAnim")
      .Field<&FinishingManager::chefMouthPoint>("chefMouthPoint")
      .Field<&FinishingManager::coockingCameraPosition>("coockingCameraPosition")
      .Field<&FinishingManager::cookingBowlPoint>("cookingBowlPoint")
      .Field<&FinishingManager::cookingBowl>("cookingBowl")
      .Field<&FinishingManager::spiceBottlesHolder>("spiceBottlesHolder")
      .Field<&FinishingManager::currenXText>("currenXText")
      .Field<&FinishingManager::currentSpiceNameText>("currentSpiceNameText")
      .Field<&FinishingManager::coundownText>("coundownText")
      .Field<&FinishingManager::fillSprite>("fillSprite")
      .Method<&FinishingManager::BiteComplete>("BiteComplete");
}

void FinishingManager::OnCreate() {
  MoxBehaviour::OnCreate();
  // Before the first enabling, so that taps reach OnTapStart.
  Registar_For_Input_Callback();
  nextSpice = 0;
  spiceItemsName.clear();
  if (engine::Object* holder = Required(spiceBottlesHolder, *this, TYPE, "OnCreate", "spiceBottlesHolder", "object")) {
    const engine::Node& bottles = holder->node();
    spiceItemsName.reserve(static_cast<std::size_t>(bottles.childCount()));
    for (int i = 0; i < bottles.childCount(); ++i) {
      engine::Object& bottle = bottles.child(i).object();
      // Names are stored in child order, so spiceItemsName[i] belongs to child i; ActiveNextSpice
      // uses one index for both.
      spiceItemsName.push_back(bottle.name());
      bottle.SetActive(false);
    }
  }
  // Out of sight above the table until a success drops it in.
  if (engine::Object* bowl = Required(cookingBowl, *this, TYPE, "OnCreate", "cookingBowl", "object")) {
    engine::Node& bowlNode = bowl->node();
    const engine::Vec3 at = bowlNode.position();
    bowlNode.SetPosition({at.x, at.y + BOWL_LIFT, at.z});
  }
}

void FinishingManager::OnGameOver() {
  MoxBehaviour::OnGameOver();
  // A failed play is the game manager's to show.
  if (!gameplayData || !gameplayData->isGameoverSuccess || phase != Phase::Waiting) return;
  phase = Phase::Moving;
  engine::World& game = world();
  engine::Camera* camera = engine::Camera::main(game);
  if (camera == nullptr) {
    engine::Log::Error(std::string(TYPE) + " \"" + name() +
                       "\".OnGameOver: no main camera (an enabled Camera on an object tagged \"MainCamera\"); "
                       "the camera stays, tapping starts at once");
  } else if (TargetFollower* follower = camera->object().GetComponent<TargetFollower>()) {
    // The camera stops following the lighter.
    follower->Destroy();
  }
  if (engine::Object* bowl = Required(cookingBowl, *this, TYPE, "OnGameOver", "cookingBowl", "object")) {
    if (engine::Object* point =
            Required(cookingBowlPoint, *this, TYPE, "OnGameOver", "cookingBowlPoint", "object")) {
      game.tweens().MoveTo(bowl->node(), point->node().position(), MOVE_TIME, engine::Ease::OutBounce);
    }
  }
  engine::Object* cameraPoint =
      Required(coockingCameraPosition, *this, TYPE, "OnGameOver", "coockingCameraPosition", "object");
  if (camera == nullptr || cameraPoint == nullptr) {
    // Without the move the level must still close and save.
    StartTapping();
    return;
  }
  // Tapping waits for the camera. The reference is resolved again when the move ends, so the
  // callback does nothing if this component is gone by then.
  game.tweens().MoveTo(camera->node(), cameraPoint->node().position(), MOVE_TIME, engine::Ease::Linear,
                       [self = engine::Ref<FinishingManager>(this)] {
                         if (FinishingManager* sequence = self.get()) sequence->StartTapping();
                       });
}

void FinishingManager::StartTapping() {
  if (phase != Phase::Moving) return;
  if (spiceItemsName.empty()) {
    engine::Log::Error(std::string(TYPE) + " \"" + name() +
                       "\": spiceBottlesHolder has no bottle (children); the chef eats at once");
    EndOfTapping();
    return;
  }
  phase = Phase::Tapping;
  // The first bottle costs no taps, so nextSpice is already 1 when tapping opens.
  ActiveNextSpice();
  coundownTime = TAPPING_TIME;
  startTapping = true;
  if (gameManager) {
    if (engine::Animator* screen =
            Required(gameManager->gameCustomUI, *this, TYPE, "StartTapping", "gameManager.gameCustomUI", "Animator")) {
      screen->SetBool(ConstantManager::HIDE, false);
    }
  }
}

void FinishingManager::OnFrame() {
  if (!startTapping) return;
  // A full bar with no bottle left ends tapping here, before the time is up; the countdown
  // still takes this frame.
  if (currentBarProgress >= 1) ActiveNextSpice();
  // Time passing zero does not end tapping in the same frame. With 0.01 left and a frame of 0.02
  // the label shows 0.0, taps still count, and the next frame takes the else branch.
  if (coundownTime > 0) {
    coundownTime -= world().time().deltaTime();
    if (engine::UiLabel* label = coundownText.get()) label->SetText(CountdownText(coundownTime));
  } else {
    coundownTime = 0;
    // Not a second time when the last bar ended it just now: the chef is told to eat once.
    if (startTapping) EndOfTapping();
  }
}

void FinishingManager::OnTapStart(engine::Vec3 /*tapOnWorldSpace*/) {
  if (!startTapping) return;
  // At 0.25 a tap, four taps reach exactly 1. Taps beyond that before the next OnFrame are lost,
  // because ActiveNextSpice sets the bar back to 0: five taps give 1.25 and still one bottle.
  currentBarProgress += barPrgressRate;
  if (engine::UiImage* bar = fillSprite.get()) bar->SetFillAmount(currentBarProgress);
  if (engine::Animator* bottle = spiceBottleAnim.get()) bottle->SetTrigger(SHAKE);
}

// Brings out the bottle at index nextSpice and counts it. With five bottles the first is free, 16
// taps bring out the other four, and four more find none left and end tapping with nextSpice still
// 5.
void FinishingManager::ActiveNextSpice() {
  currentBarProgress = 0;
  engine::Object* holder = spiceBottlesHolder.get();
  // The smaller count keeps both the name and the child lookups in range if children were added or
  // removed after OnCreate; a missing holder counts as no bottles.
  const int bottleCount = holder ? std::min(static_cast<int>(spiceItemsName.size()), holder->node().childCount()) : 0;
  if (nextSpice >= bottleCount) {
    // The bar keeps its fill.
    EndOfTapping();
    return;
  }
  if (engine::UiImage* bar = Required(fillSprite, *this, TYPE, "ActiveNextSpice", "fillSprite", "UiImage")) {
    bar->SetFillAmount(0);
  }
  // holder is not null here: without it bottleCount is 0 and the check above has returned.
  const engine::Node& bottles = holder->node();
  if (nextSpice > 0) bottles.child(nextSpice - 1).object().SetActive(false);
  engine::Object& bottle = bottles.child(nextSpice).object();
  bottle.SetActive(true);
  spiceBottleAnim = bottle.GetComponentInChildren<engine::Animator>();
  if (!spiceBottleAnim) ReportMissing(*this, TYPE, "ActiveNextSpice", "bottle \"" + bottle.name() + "\"", "Animator");
  engine::UiLabel* multiplierLabel = Required(currenXText, *this, TYPE, "ActiveNextSpice", "currenXText", "UiLabel");
  if (multiplierLabel != nullptr) multiplierLabel->SetText(std::to_string(nextSpice + 1) + "X");
  if (engine::UiLabel* label =
          Required(currentSpiceNameText, *this, TYPE, "ActiveNextSpice", "currentSpiceNameText", "UiLabel")) {
    label->SetText(spiceItemsName[static_cast<std::size_t>(nextSpice)]);
  }
  if (multiplierLabel != nullptr) {
    // A pulse at every new bottle: twice the size and back.
    engine::TweenSystem& tweens = world().tweens();
    // Each half takes PULSE_TIME, half a second in all. The way back goes to scale 1, not to the
    // scale found before.
    tweens.ScaleTo(multiplierLabel->node(), {2, 2, 2}, PULSE_TIME, engine::Ease::Linear,
                   [&tweens, labelRef = engine::Ref<engine::UiLabel>(multiplierLabel)] {
                     if (engine::UiLabel* pulsed = labelRef.get()) tweens.ScaleTo(pulsed->node(), {1, 1, 1}, PULSE_TIME);
                   });
  }
  ++nextSpice;
}

void FinishingManager::EndOfTapping() {
  // While this is false OnFrame and OnTapStart return early, so no further tap can change the
  // score.
  startTapping = false;
  if (gameManager) {
    if (engine::Animator* screen = Required(gameManager->gameCustomUI, *this, TYPE, "EndOfTapping",
                                            "gameManager.gameCustomUI", "Animator")) {
      screen->SetBool(ConstantManager::HIDE, true);
    }
  }
  EatToChef();
}

void FinishingManager::EatToChef() {
  // Set before anything below, since BiteComplete, called directly when there is no chef, accepts
  // only this phase.
  phase = Phase::Eating;
  engine::Animator* chef = Required(chefAnim, *this, TYPE, "EatToChef", "chefAnim", "Animator");
  if (chef != nullptr) {
    if (nextSpice < WELL_MIXED_SPICES) {
      chef->SetBool(SPICE_MIXED_WELL, false);
    } else if (nextSpice <= MOST_JUDGED_SPICES) {
      chef->SetBool(SPICE_MIXED_WELL, true);
    }
  }
  if (engine::Object* holder = spiceBottlesHolder.get()) holder->SetActive(false);
  if (chef != nullptr) {
    chef->SetTrigger(EAT);
  } else {
    // Without the chef's animation nothing would ever bite: the level must still close and save.
    BiteComplete();
  }
}

void FinishingManager::BiteComplete() {
  // The bite closes the level once; a looping or early eating event must not advance it again.
  if (phase != Phase::Eating) return;
  phase = Phase::Done;
  if (engine::Object* bowl = Required(cookingBowl, *this, TYPE, "BiteComplete", "cookingBowl", "object")) {
    bowl->SetActive(false);
  }
  // Gives null for an empty reference as well as for another manager type, so both end in the
  // error below.
  auto* manager = dynamic_cast<GameManager*>(gameManager.get());
  if (manager == nullptr) {
    engine::Log::Error(std::string(TYPE) + " \"" + name() +
                       "\".BiteComplete: the scene's manager is not a GameManager; the level cannot be closed");
    return;
  }
  if (engine::Animator* screen =
          Required(manager->gameSuccessUI, *this, TYPE, "BiteComplete", "gameManager.gameSuccessUI", "Animator")) {
    screen->SetBool(ConstantManager::HIDE, false);
  }
  if (engine::ParticleEffect* effect = Required(manager->gameOverEffect, *this, TYPE, "BiteComplete",
                                                "gameManager.gameOverEffect", "ParticleEffect")) {
    effect->Play();
  }
  manager->PlayThisSoundEffect(manager->gameWinAudioClip);
  // Comes last and hands over the bottle count; GameManager then picks the verdict, counts the
  // level up and saves.
  manager->ExecuteGameOverEvent(nextSpice);
}

ENGINE_REGISTER_COMPONENT(FinishingManager);
