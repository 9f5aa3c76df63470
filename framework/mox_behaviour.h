#pragma once

#include <memory>
#include <string_view>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/constant_manager.h"
#include "framework/game_state.h"
#include "framework/gameplay_data.h"
#include "framework/i_hierarchy_icon.h"

class MoxManager;
namespace com::bramblewick::utility {
class MoxTools;
}

// Base of the game's components that take part in the game's flow. While enabled it is
// subscribed to the manager's class-wide events and receives each as a virtual hook; it learns
// its manager, the shared record and the state when the manager distributes itself.
class MoxBehaviour : public engine::Component, public IHierarchyIcon {
 public:
  // Set by distribution: empty until the scene's manager has distributed itself.
  engine::Ref<MoxManager> gameManager;
  // The toolbox, taken at creation.
  engine::Ref<com::bramblewick::utility::MoxTools> MoxTools;
  // The manager's current record, shared.
  std::shared_ptr<GameplayData> gameplayData;
  // This component's copy of the current state.
  GameState gameState = GameState::NONE;

  // No fields for scene data; derived types without a Describe of their own use this one.
  template <class T>
  static void Describe(engine::TypeBuilder<T>&) {}

  std::string_view EditorIconPath() const override { return "MoxBehaviourIcon"; }
  int ExecutionOrder() const final { return ConstantManager::MoxBehaviourOrder; }

  // Call in the creation step, before the first enabling, to also receive taps, drags and
  // swipes. It cannot be undone.
  void Registar_For_Input_Callback() { registeredForInput = true; }
  bool isRegisteredForInput() const { return registeredForInput; }

  // Hooks, empty unless said otherwise. Never raised by anything: OnInitialDisasterShown,
  // OnReadyToJump, OnReadyToFollow.
  virtual void OnInitialDisasterShown() {}
  virtual void OnTapStart(engine::Vec3 /*tapOnWorldSpace*/) {}
  virtual void OnTapAndHold(engine::Vec3 /*tapOnWorldSpace*/) {}
  virtual void OnTapEnd(engine::Vec3 /*tapOnWorldSpace*/) {}
  virtual void OnDrag(engine::Vec3 /*dragAmount*/) {}
  virtual void OnSwipUp() {}
  virtual void OnSwipDown() {}
  virtual void OnSwipLeft() {}
  virtual void OnSwipRight() {}
  virtual void OnReadyToJump() {}
  virtual void OnReadyToFollow() {}
  // Stores the manager, its record and its state. An override takes over that bookkeeping.
  virtual void OnSelfDistributionAction(MoxManager& manager);
  // Stores the state. An override takes over that bookkeeping.
  virtual void OnChangeGameState(GameState newState) { gameState = newState; }
  virtual void OnIncompleteTask() {}
  virtual void OnNone() {}
  virtual void OnGameDataLoad() {}
  virtual void OnGameInitializing() {}
  virtual void OnGameStart() {}
  virtual void OnGameOver() {}
  virtual void OnCompleteTask() {}

 protected:
  // Takes the toolbox; derived creation steps call this first.
  void OnCreate() override;
  // Subscribes to the manager's events, then announces itself to an enabled manager.
  void OnEnable() override;
  // Removes the subscriptions made when enabled.
  void OnDisable() override;

 private:
  void ProccessInputTapping(TappingType inputType, engine::Vec3 tapOnWorldSpace);
  void ProcessInputSwipping(SwippingType swippingType);

  bool registeredForInput = false;
};
