/*
 * Connects a component to the manager's class-wide events while it is enabled and sorts raw taps
 * and swipes into separate hooks. Enabling subscribes first and announces last, because the
 * manager answers at once and the distribution handler must already be listening. That handler
 * fills in the manager, record and state, and later state changes arrive through
 * OnChangeGameState. Disabling undoes the same list of subscriptions.
 */
#include "framework/mox_behaviour.h"

#include "framework/mox_manager.h"
#include "framework/mox_tools.h"

void MoxBehaviour::OnCreate() { MoxTools = com::bramblewick::utility::MoxTools::Instance; }

void MoxBehaviour::OnEnable() {
  // Member pointers of this class dispatch to the most derived override.
  MoxManager::OnSelfDistributionAction.Subscribe<&MoxBehaviour::OnSelfDistributionAction>(*this);
  MoxManager::OnNone.Subscribe<&MoxBehaviour::OnNone>(*this);
  MoxManager::OnGameDataLoad.Subscribe<&MoxBehaviour::OnGameDataLoad>(*this);
  MoxManager::OnGameInitialize.Subscribe<&MoxBehaviour::OnGameInitializing>(*this);
  MoxManager::OnGameStart.Subscribe<&MoxBehaviour::OnGameStart>(*this);
  MoxManager::OnGameOver.Subscribe<&MoxBehaviour::OnGameOver>(*this);
  MoxManager::OnChangeGameState.Subscribe<&MoxBehaviour::OnChangeGameState>(*this);
  MoxManager::OnCompleteTask.Subscribe<&MoxBehaviour::OnCompleteTask>(*this);
  MoxManager::OnIncompleteTask.Subscribe<&MoxBehaviour::OnIncompleteTask>(*this);
  if (registeredForInput) {
    // Taps and swipes pass through the private dispatchers below, while a drag goes straight to
    // its virtual hook.
    MoxManager::OnTap.Subscribe<&MoxBehaviour::ProccessInputTapping>(*this);
    MoxManager::OnDrag.Subscribe<&MoxBehaviour::OnDrag>(*this);
    MoxManager::OnSwip.Subscribe<&MoxBehaviour::ProcessInputSwipping>(*this);
  }
  // An enabled manager answers at once: this behaviour gets the manager, its record and its
  // state, and so does every other enabled one that may hold something else.
  MoxManager::AnnounceNewBehaviour(*this);
}

// The events hold plain pointers, so each subscription added in OnEnable needs its counterpart
// here before the component is destroyed. If this runs during a raise, that raise can still call
// the hook afterwards.
void MoxBehaviour::OnDisable() {
  MoxManager::OnSelfDistributionAction.Unsubscribe<&MoxBehaviour::OnSelfDistributionAction>(*this);
  MoxManager::OnNone.Unsubscribe<&MoxBehaviour::OnNone>(*this);
  MoxManager::OnGameDataLoad.Unsubscribe<&MoxBehaviour::OnGameDataLoad>(*this);
  MoxManager::OnGameInitialize.Unsubscribe<&MoxBehaviour::OnGameInitializing>(*this);
  MoxManager::OnGameStart.Unsubscribe<&MoxBehaviour::OnGameStart>(*this);
  MoxManager::OnGameOver.Unsubscribe<&MoxBehaviour::OnGameOver>(*this);
  MoxManager::OnChangeGameState.Unsubscribe<&MoxBehaviour::OnChangeGameState>(*this);
  MoxManager::OnCompleteTask.Unsubscribe<&MoxBehaviour::OnCompleteTask>(*this);
  MoxManager::OnIncompleteTask.Unsubscribe<&MoxBehaviour::OnIncompleteTask>(*this);
  // The flag never returns to false, so input subscriptions cannot be left behind. If it was set
  // after enabling, these calls find nothing and do nothing.
  if (registeredForInput) {
    MoxManager::OnTap.Unsubscribe<&MoxBehaviour::ProccessInputTapping>(*this);
    MoxManager::OnDrag.Unsubscribe<&MoxBehaviour::OnDrag>(*this);
    MoxManager::OnSwip.Unsubscribe<&MoxBehaviour::ProcessInputSwipping>(*this);
  }
}

void MoxBehaviour::OnSelfDistributionAction(MoxManager& manager) {
  gameManager = &manager;
  gameplayData = manager.gameplayData;
  // A snapshot, so a component enabled in mid-game starts from the current state instead of
  // waiting for the next change.
  gameState = manager.gameState;
}

void MoxBehaviour::ProccessInputTapping(TappingType inputType, engine::Vec3 tapOnWorldSpace) {
  switch (inputType) {
    case TappingType::TAP_START: OnTapStart(tapOnWorldSpace); break;
    case TappingType::TAP_END: OnTapEnd(tapOnWorldSpace); break;
    case TappingType::TAP_N_HOLD: OnTapAndHold(tapOnWorldSpace); break;
    default: break;  // NONE and values outside the enumeration reach no hook
  }
}

void MoxBehaviour::ProcessInputSwipping(SwippingType swippingType) {
  switch (swippingType) {
    case SwippingType::SWIP_UP: OnSwipUp(); break;
    case SwippingType::SWIP_DOWN: OnSwipDown(); break;
    case SwippingType::SWIP_LEFT: OnSwipLeft(); break;
    case SwippingType::SWIP_RIGHT: OnSwipRight(); break;
    // There is no NONE here: 0 already means up, so only values outside 0 to 3 end in this case.
    default: break;
  }
}
