#pragma once

#include <string>
#include <vector>

#include "clients/attribution_client.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "services/adjust_event_track.h"
#include "services/adjust_event_tracker.h"

// Connects the game to the attribution service: configures and starts its client, tells it
// when the application pauses and resumes, and tracks events, revenue and the pre-configured
// events of its table. One instance lives at a time and survives scene loads; scene data and
// other code reach it through Instance.
class AdjustSDKManager : public engine::Component {
 public:
  static inline engine::Ref<AdjustSDKManager> Instance;

  // Scene data. No token ships with the game.
  std::string appTokenForAndroid;
  std::string appTokenForIOS;  // carried in the configuration only
  bool startManually = true;
  clients::AdjustLogLevel logLevel = clients::AdjustLogLevel::VERBOSE;
  clients::AdjustEnvironment environment = clients::AdjustEnvironment::SANDBOX;
  bool eventBuffering = false;
  bool sendInBackground = false;
  bool launchDeferredDeeplink = true;
  float startDelay = 0;
  std::vector<AdjustEventTracker> listOfAdjustEventTracker;
  // Where the client sends; empty: the service's own address (a local collector in tests).
  std::string serverAddress;

  static void Describe(engine::TypeBuilder<AdjustSDKManager>& t);

  void Initialization();
  // Every call starts the client again; nothing guards a second start.
  void StartAdjust();

  void TrackAdjustEvent(const std::string& t_EventToken);
  void TrackRevenue(const std::string& t_EventToken, double t_Amount, const std::string& t_Currency);
  // Note the order: token, amount, transaction id, currency.
  void TrackRevenueWithDeDuplication(const std::string& t_EventToken, double t_Amount,
                                     const std::string& t_TransactionID, const std::string& t_Currency);

  // The first entry whose identifier is the value's text; nothing when there is none.
  void InvokePreConfigEvent(AdjustEventTrack t_EventUniqueIdentifier);
  // Nothing for an index outside the table.
  void InvokePreConfigEvent(int t_EventIndex);

  // The token actually used, taken from appTokenForAndroid on creation.
  const std::string& appTokenInUse() const { return appToken; }

 protected:
  void OnCreate() override;
  void OnApplicationPause(bool paused) override;

 private:
  bool IsValidPreConfigEvent(int t_EventIndex) const;
  int GetPreConfigEventIndexFromUniqueIdentifier(const std::string& t_UniqueIdentifier) const;

  std::string appToken;
};
