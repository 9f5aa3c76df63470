#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "framework/mox_behaviour.h"

// The chef scene after a successful run: the camera moves to the table, the bowl drops in,
// and for three seconds every four taps bring out the next spice bottle. The bottles used are
// the score multiplier handed to the game manager when the chef bites.
class FinishingManager : public MoxBehaviour {
 public:
  static constexpr float TAPPING_TIME = 3.0f;
  // How far above the table the bowl waits until it drops in.
  static constexpr float BOWL_LIFT = 25.0f;
  static constexpr float MOVE_TIME = 1.0f;
  static constexpr float PULSE_TIME = 0.25f;

  // Scene data. Node fields hold the object whose node is meant.
  engine::Ref<engine::Animator> chefAnim;
  engine::Ref<engine::Object> chefMouthPoint;
  engine::Ref<engine::Object> coockingCameraPosition;
  engine::Ref<engine::Object> cookingBowlPoint;
  engine::Ref<engine::Object> cookingBowl;
  // One child per spice bottle, in the order of use.
  engine::Ref<engine::Object> spiceBottlesHolder;
  engine::Ref<engine::UiLabel> currenXText;
  engine::Ref<engine::UiLabel> currentSpiceNameText;
  engine::Ref<engine::UiLabel> coundownText;
  engine::Ref<engine::UiImage> fillSprite;

  static void Describe(engine::TypeBuilder<FinishingManager>& t);

  // Called by the chef's eating animation at the bite.
  void BiteComplete();

  // Bottles brought out so far: the score multiplier once tapping has ended.
  std::int32_t spicesUsed() const { return nextSpice; }
  bool isTapping() const { return startTapping; }
  float countdownTime() const { return coundownTime; }
  float barProgress() const { return currentBarProgress; }
  const std::vector<std::string>& spiceNames() const { return spiceItemsName; }

  void OnTapStart(engine::Vec3 tapOnWorldSpace) override;
  void OnGameOver() override;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void StartTapping();
  void ActiveNextSpice();
  void EndOfTapping();
  void EatToChef();

  // Where the sequence is; only tapping takes taps, and only eating takes the bite.
  enum class Phase { Waiting, Moving, Tapping, Eating, Done };

  engine::Ref<engine::Animator> spiceBottleAnim;
  std::int32_t nextSpice = 0;
  std::vector<std::string> spiceItemsName;
  float coundownTime = 0;
  float currentBarProgress = 0;
  float barPrgressRate = 0.25f;
  bool startTapping = false;
  Phase phase = Phase::Waiting;
};
