/*
 * Turns the level's callbacks into analytics calls, each carrying the number from
 * ShownLevelNumber. A lost game leaves its stored level number in failedLevelNumber, and the next
 * data load compares that with the level now current to tell a restart from a fresh play. A win
 * clears it.
 */
#include "gameplay/service_event_relay.h"

#include <limits>

#include "services/adjust_event_track.h"
#include "services/adjust_sdk_manager.h"
#include "services/facebook_analytics_manager.h"

std::int32_t ServiceEventRelay::ShownLevelNumber() const {
  if (!gameplayData) return 1;
  const std::int32_t stored = gameplayData->currentLevelNumber;
  // The largest stored number shows as itself rather than overflowing.
  return stored < std::numeric_limits<std::int32_t>::max() ? stored + 1 : stored;
}

void ServiceEventRelay::OnGameDataLoad() {
  MoxBehaviour::OnGameDataLoad();
  if (!gameplayData) return;
  // An empty optional equals no number, so without a remembered failure this is false.
  const bool restart = failedLevelNumber == gameplayData->currentLevelNumber;
  // Cleared whether or not it matched, so one failure leads to at most one restart event.
  failedLevelNumber.reset();
  if (!restart) return;
  if (FacebookAnalyticsManager* events = FacebookAnalyticsManager::instance.get()) {
    events->FBALevelRestart(ShownLevelNumber());
  }
}

void ServiceEventRelay::OnGameStart() {
  MoxBehaviour::OnGameStart();
  if (FacebookAnalyticsManager* events = FacebookAnalyticsManager::instance.get()) {
    events->FBALevelStart(ShownLevelNumber());
  }
}

void ServiceEventRelay::OnGameOver() {
  MoxBehaviour::OnGameOver();
  if (!gameplayData) return;
  const std::int32_t shown = ShownLevelNumber();
  FacebookAnalyticsManager* events = FacebookAnalyticsManager::instance.get();
  if (gameplayData->isGameoverSuccess) {
    failedLevelNumber.reset();
    if (events != nullptr) events->FBALevelComplete(shown);
    if (AdjustSDKManager* attribution = AdjustSDKManager::Instance.get()) {
      // The shown number itself becomes the enum value: stored level 4 is shown as 5 and sends
      // event 5.
      attribution->InvokePreConfigEvent(static_cast<AdjustEventTrack>(shown));
    }
  } else {
    failedLevelNumber = gameplayData->currentLevelNumber;
    if (events != nullptr) events->FBALevelFailed(shown);
  }
}
