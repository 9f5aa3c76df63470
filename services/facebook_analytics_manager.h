#pragma once

#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"

// Sends level progress and rewarded-video events to the social network as app events. It does
// not initialise the client: events reach the service once FacebookManager has. One instance
// lives at a time and survives scene loads; other code reaches it through instance.
class FacebookAnalyticsManager : public engine::Component {
 public:
  static inline engine::Ref<FacebookAnalyticsManager> instance;

  static constexpr const char* LEVEL_INFO = "Level_Info";

  // Each logs one event with the level number as "Level_Info" and no value to sum.
  void FBALevelStart(int currentLevelNo);
  void FBALevelComplete(int currentLevelNo);
  void FBALevelFailed(int currentLevelNo);
  void FBALevelRestart(int currentLevelNo);
  void FBRewardedVideoAd(const std::string& ads = {});

 protected:
  void OnCreate() override;

 private:
  static void LogEvent(const char* name, std::string levelInfo);
};
