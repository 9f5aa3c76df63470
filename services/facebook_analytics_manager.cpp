/*
 * Turns game progress calls into app events: each public method picks an event name and gives its
 * text to LogEvent, which sends it as the single parameter through the shared client.
 */
#include "services/facebook_analytics_manager.h"

#include <optional>

#include "clients/social_client.h"
#include "engine/object.h"

void FacebookAnalyticsManager::OnCreate() {
  if (instance) {
    object().Destroy();
    // Leaving here keeps a duplicate from replacing instance or being kept alive.
    return;
  }
  instance = this;
  object().KeepAlive();
}

void FacebookAnalyticsManager::FBALevelStart(int currentLevelNo) { LogEvent("Level_Start", std::to_string(currentLevelNo)); }

void FacebookAnalyticsManager::FBALevelComplete(int currentLevelNo) {
  LogEvent("Level_Complete", std::to_string(currentLevelNo));
}

void FacebookAnalyticsManager::FBALevelFailed(int currentLevelNo) {
  LogEvent("Level_Failed", std::to_string(currentLevelNo));
}

void FacebookAnalyticsManager::FBALevelRestart(int currentLevelNo) {
  LogEvent("Level_Restart", std::to_string(currentLevelNo));
}

// The ads text travels under the same "Level_Info" key as a level number, and is empty when the
// caller gives none.
void FacebookAnalyticsManager::FBRewardedVideoAd(const std::string& ads) { LogEvent("RewardedVideoAd", ads); }

void FacebookAnalyticsManager::LogEvent(const char* name, std::string levelInfo) {
  clients::SocialClient::AppEventParameters parameters;
  parameters.emplace(LEVEL_INFO, std::move(levelInfo));
  clients::SocialClient::Instance().LogAppEvent(name, std::nullopt, parameters);
}
