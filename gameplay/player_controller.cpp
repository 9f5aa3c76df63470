#include "gameplay/player_controller.h"

#include <algorithm>
#include <cstddef>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/random.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_system.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "framework/mox_manager.h"
#include "gameplay/pickups_item.h"
#include "gameplay/pickups_type.h"
#include "gameplay/scene_reference.h"
#include "utility/mox_extensions.h"

namespace {

// Whether a press at the position lands on a button or on something inside one.
bool IsOnAButton(engine::World& world, engine::Vec2 position) {
  engine::UiElement* topmost = world.ui().TopmostAt(position);
  for (engine::Node* n = topmost != nullptr ? &topmost->node() : nullptr; n != nullptr; n = n->parent()) {
    if (n->object().GetComponent<engine::UiButton>() != nullptr) return true;
  }
  return false;
}

using gameplay_detail::ReportMissing;

constexpr const char* START = "Start";
constexpr const char* FLAME_ON = "On";
constexpr const char* SENSOR_EXECUTE = "Execute";

}  // namespace

void PlayerController::Describe(engine::TypeBuilder<PlayerController>& t) {
  t.Field<&PlayerController::finishLine>("finishLine")
      .Field<&PlayerController::defaultSpeed>("defaultSpeed")
      .Field<&PlayerController::additonalSpeed>("additonalSpeed")
      .Field<&PlayerController::flameAnim>("flameAnim")
      .Field<&PlayerController::brokenPlayerVFX>("brokenPlayerVFX")
      .Field<&PlayerController::dousedVFX>("dousedVFX")
      .Field<&PlayerController::vfxs>("vfxs");
}

float PlayerController::SpeedAt(float z, float finishZ, float defaultSpeed, float additonalSpeed) {
  // Progress from the start line (z = 0) to the finish line.
  const float progress = finishZ == 0 ? 0.0f : std::clamp(z / finishZ, 0.0f, 1.0f);
  return defaultSpeed + progress * additonalSpeed;
}

void PlayerController::OnCreate() {
  MoxBehaviour::OnCreate();
  anim = GetComponent<engine::Animator>();
  currentPlayerVFXIndex = engine::Random::Range(0, static_cast<int>(vfxs.size()));
  for (std::size_t i = 0; i < vfxs.size(); ++i) {
    if (engine::Object* look = vfxs[i].get()) look->SetActive(static_cast<std::int32_t>(i) == currentPlayerVFXIndex);
  }
  // The per-frame and per-step paths skip what is missing without a word, so say it once here.
  if (!anim) ReportMissing(*this, "PlayerController", "OnCreate", "the lighter's own object", "Animator");
  if (!finishLine) ReportMissing(*this, "PlayerController", "OnCreate", "finishLine", "object (it does not run)");
  if (!flameAnim) ReportMissing(*this, "PlayerController", "OnCreate", "flameAnim", "Animator");
  if (!brokenPlayerVFX) ReportMissing(*this, "PlayerController", "OnCreate", "brokenPlayerVFX", "object");
  if (vfxs.empty()) ReportMissing(*this, "PlayerController", "OnCreate", "vfxs", "look");
}

void PlayerController::OnGameDataLoad() {
  MoxBehaviour::OnGameDataLoad();
  // Reaching the finish area is the level's only task.
  if (gameManager) gameManager->totalGivenTask = 1;
  // The loaded record carries the flag of the last saved play.
  if (gameplayData) gameplayData->isGameoverSuccess = false;
}

void PlayerController::OnFrame() {
  const engine::Input& input = world().input();
  // A press on a button (the start screen's account control, the play screen's pause button)
  // is the button's: it neither starts play nor lights the flame.
  if (input.wentDown()) pressOnButton = IsOnAButton(world(), input.position());
  // Only a new press starts play: a finger already down before now starts nothing.
  if (gameState == GameState::GAME_INITIALIZED && input.wentDown() && gameManager && !pressOnButton) {
    gameManager->ChangeGameState(GameState::GAME_PLAY_STARTED);
    // Run at once, without waiting for the manager's broadcast next frame.
    gameState = GameState::GAME_PLAY_STARTED;
    if (engine::Animator* own = anim.get()) own->SetBool(START, true);
  }
  if (gameState == GameState::GAME_PLAY_STARTED) {
    isLighterOn = input.held() && !pressOnButton;
    if (engine::Animator* flame = flameAnim.get()) flame->SetBool(FLAME_ON, isLighterOn);
  }
}

void PlayerController::OnPhysicsStep() {
  if (gameState != GameState::GAME_PLAY_STARTED) return;
  const engine::Object* finish = finishLine.get();
  if (finish == nullptr) return;
  engine::Node& self = node();
  const engine::Vec3 position = self.position();
  currentSpeed = SpeedAt(position.z, finish->node().position().z, defaultSpeed, additonalSpeed);
  const engine::Vec3 moved =
      MoxExtensions::ModifyThisVector(position, 0, 0, currentSpeed * world().time().fixedDeltaTime());
  self.SetPosition(moved);
  // The probe runs from the moved position; without ground below, the height stays.
  const engine::Vec3 ground = MoxExtensions::GetGroundHitPoint(self);
  self.SetPosition({moved.x, ground.y, moved.z});
}

void PlayerController::OnTriggerBegin(engine::Component& otherCollider) {
  if (gameState != GameState::GAME_PLAY_STARTED || !gameManager) return;
  engine::Object& other = otherCollider.object();
  const int layer = other.layer();
  if (layer == ConstantManager::DESTINATION_LAYER) {
    gameManager->OnCompleteATask();
  } else if (layer == ConstantManager::ENEMY_LAYER) {
    // Flame or not: the record's success flag is still clear, so play ends in failure.
    BreakLighter();
    if (engine::Object* doused = dousedVFX.get()) doused->SetActive(true);
    gameManager->ChangeGameState(GameState::GAME_PLAY_ENDED);
  } else if (layer == ConstantManager::SENSOR && isLighterOn) {
    SetOff(other);
  }
}

void PlayerController::SetOff(engine::Object& sensor) {
  for (const engine::Ref<engine::Object>& done : setOff_) {
    if (done.get() == &sensor) return;
  }
  setOff_.emplace_back(&sensor);
  if (auto* animator = sensor.GetComponent<engine::Animator>()) {
    animator->SetTrigger(SENSOR_EXECUTE);
  } else {
    engine::Log::Error("PlayerController \"" + name() + "\": the sensor \"" + sensor.name() +
                       "\" (layer 16) has no Animator to receive \"Execute\"; give it one in the scene data");
  }
}

void PlayerController::OnTriggerStay(engine::Component& otherCollider) {
  if (gameState != GameState::GAME_PLAY_STARTED) return;
  engine::Object& other = otherCollider.object();
  if (other.layer() == ConstantManager::SENSOR && isLighterOn) return SetOff(other);
  if (other.layer() != ConstantManager::PICKUPS_LAYER || !isLighterOn) return;
  PickupsItem* pickup = other.GetComponent<PickupsItem>();
  if (pickup == nullptr) return;
  // Off first, so the pickup is handled once even if it ends the play.
  otherCollider.SetEnabled(false);
  pickup->OnFlameTouch();
  if (IsBomb(pickup->currentPickupsIndex())) BreakLighter();
}

void PlayerController::OnGameOver() {
  MoxBehaviour::OnGameOver();
  // After a success the flame burns on through the chef scene; after a failure it is out.
  isLighterOn = gameplayData && gameplayData->isGameoverSuccess;
  if (engine::Animator* flame = flameAnim.get()) flame->SetBool(FLAME_ON, isLighterOn);
  if (engine::Animator* own = anim.get()) own->SetBool(START, false);
}

void PlayerController::BreakLighter() {
  if (currentPlayerVFXIndex >= 0 && static_cast<std::size_t>(currentPlayerVFXIndex) < vfxs.size()) {
    if (engine::Object* look = vfxs[static_cast<std::size_t>(currentPlayerVFXIndex)].get()) look->SetActive(false);
  }
  if (engine::Object* broken = brokenPlayerVFX.get()) broken->SetActive(true);
}

ENGINE_REGISTER_COMPONENT(PlayerController);
