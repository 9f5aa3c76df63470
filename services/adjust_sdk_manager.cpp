/*
 * Passes the attribution settings of scene data to one shared client and reports events to it.
 * OnCreate picks the token and settles which component is Instance; StartAdjust then copies the
 * fields into a new configuration, so a field changed later counts only from the next start. With
 * startManually set, which is the default, nothing starts until Initialization or StartAdjust is
 * called. Pre-configured events go from identifier to index, through a bounds check, and then out
 * as plain token events.
 */
#include "services/adjust_sdk_manager.h"

#include "engine/object.h"

void AdjustSDKManager::Describe(engine::TypeBuilder<AdjustSDKManager>& t) {
  t.Field<&AdjustSDKManager::appTokenForAndroid>("appTokenForAndroid")
      .Field<&AdjustSDKManager::appTokenForIOS>("appTokenForIOS")
      .Field<&AdjustSDKManager::startManually>("startManually")
      .Field<&AdjustSDKManager::logLevel>("logLevel")
      .Field<&AdjustSDKManager::environment>("environment")
      .Field<&AdjustSDKManager::eventBuffering>("eventBuffering")
      .Field<&AdjustSDKManager::sendInBackground>("sendInBackground")
      .Field<&AdjustSDKManager::launchDeferredDeeplink>("launchDeferredDeeplink")
      .Field<&AdjustSDKManager::startDelay>("startDelay")
      .Field<&AdjustSDKManager::listOfAdjustEventTracker>("listOfAdjustEventTracker")
      .Field<&AdjustSDKManager::serverAddress>("serverAddress")
      .Method<&AdjustSDKManager::Initialization>("Initialization")
      .Method<&AdjustSDKManager::StartAdjust>("StartAdjust");
}

void AdjustSDKManager::OnCreate() {
  // Set before StartAdjust below can read it. Later changes to appTokenForAndroid do not reach
  // appToken, even when the client is started again.
  appToken = appTokenForAndroid;
  if (!Instance) {
    Instance = this;
    object().KeepAlive();
  } else {
    object().Destroy();
  }
  // After the single-instance test whatever its outcome: a duplicate on its way out still
  // starts the client when it is set to start by itself.
  if (!startManually) StartAdjust();
}

void AdjustSDKManager::Initialization() { StartAdjust(); }

void AdjustSDKManager::StartAdjust() {
  // The third argument is true only for the SUPPRESS level; the level itself is set separately on
  // the next line.
  clients::AdjustConfig config(appToken, environment, logLevel == clients::AdjustLogLevel::SUPPRESS);
  config.logLevel = logLevel;
  config.sendInBackground = sendInBackground;
  config.eventBuffering = eventBuffering;
  config.launchDeferredDeeplink = launchDeferredDeeplink;
  config.delayStart = static_cast<double>(startDelay);
  config.serverAddress = serverAddress;
  clients::AttributionClient::Instance().Start(config);
}

void AdjustSDKManager::OnApplicationPause(bool paused) {
  if (paused) {
    clients::AttributionClient::Instance().OnPause();
  } else {
    clients::AttributionClient::Instance().OnResume();
  }
}

void AdjustSDKManager::TrackAdjustEvent(const std::string& t_EventToken) {
  clients::AdjustEvent event(t_EventToken);
  clients::AttributionClient::Instance().TrackEvent(event);
}

void AdjustSDKManager::TrackRevenue(const std::string& t_EventToken, double t_Amount, const std::string& t_Currency) {
  clients::AdjustEvent event(t_EventToken);
  event.SetRevenue(t_Amount, t_Currency);
  clients::AttributionClient::Instance().TrackEvent(event);
}

void AdjustSDKManager::TrackRevenueWithDeDuplication(const std::string& t_EventToken, double t_Amount,
                                                     const std::string& t_TransactionID,
                                                     const std::string& t_Currency) {
  clients::AdjustEvent event(t_EventToken);
  event.SetRevenue(t_Amount, t_Currency);
  event.SetTransactionId(t_TransactionID);
  clients::AttributionClient::Instance().TrackEvent(event);
}

void AdjustSDKManager::InvokePreConfigEvent(AdjustEventTrack t_EventUniqueIdentifier) {
  // Value 3 is looked up as "3"; if the second entry has that identifier, index 1 is passed on.
  // Without a match the lookup gives -1, which the index form ignores.
  InvokePreConfigEvent(GetPreConfigEventIndexFromUniqueIdentifier(ToString(t_EventUniqueIdentifier)));
}

void AdjustSDKManager::InvokePreConfigEvent(int t_EventIndex) {
  if (!IsValidPreConfigEvent(t_EventIndex)) return;
  TrackAdjustEvent(listOfAdjustEventTracker[static_cast<std::size_t>(t_EventIndex)].eventTokenForAndroid);
}

bool AdjustSDKManager::IsValidPreConfigEvent(int t_EventIndex) const {
  // The sign is tested before the cast to an unsigned type. With two entries, 0 and 1 pass while
  // -1 and 2 do not.
  return t_EventIndex >= 0 && static_cast<std::size_t>(t_EventIndex) < listOfAdjustEventTracker.size();
}

int AdjustSDKManager::GetPreConfigEventIndexFromUniqueIdentifier(const std::string& t_UniqueIdentifier) const {
  // Scans from the front, so of two entries sharing an identifier only the earlier is found; the
  // later can still be invoked by its index.
  for (std::size_t i = 0; i < listOfAdjustEventTracker.size(); ++i) {
    if (listOfAdjustEventTracker[i].uniqueIdentifier == t_UniqueIdentifier) return static_cast<int>(i);
  }
  return -1;
}
