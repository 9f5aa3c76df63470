/*
 * Checks that FacebookAnalyticsManager turns its calls into app events on the social client, and
 * that a second manager gives way to the first. A scene creates the manager, the test calls it
 * through instance, and the events are read from appEvents.
 */
#include "services/facebook_analytics_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "service_world.h"

namespace {

using services_testing::ServiceWorld;

TEST(FacebookAnalyticsManager, EachOperationLogsOneEventWithLevelInfoAndNoValue) {
  ServiceWorld w;
  w.Enter(R"([{"name": "Events", "components": [{"type": "FacebookAnalyticsManager"}]}])");
  FacebookAnalyticsManager& events = *FacebookAnalyticsManager::instance;
  EXPECT_TRUE(events.object().isKeptAlive());
  // Levels are sent as decimal text and are not range checked, so -3 becomes "-3". The video event
  // called without an argument still carries Level_Info, with empty text.
  struct Case {
    std::function<void()> call;
    const char* name;
    const char* levelInfo;
  } cases[] = {
      {[&] { events.FBALevelComplete(12); }, "Level_Complete", "12"},
      {[&] { events.FBALevelStart(1); }, "Level_Start", "1"},
      {[&] { events.FBALevelFailed(-3); }, "Level_Failed", "-3"},
      {[&] { events.FBALevelRestart(INT_MAX); }, "Level_Restart", "2147483647"},
      {[&] { events.FBRewardedVideoAd(); }, "RewardedVideoAd", ""},
      {[&] { events.FBRewardedVideoAd("double coins"); }, "RewardedVideoAd", "double coins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the size check below counts the events of this call alone.
    w.social->appEvents.clear();
    c.call();
    ASSERT_EQ(w.social->appEvents.size(), 1u);
    const auto& event = w.social->appEvents[0];
    EXPECT_EQ(event.name, c.name);
    EXPECT_FALSE(event.valueToSum.has_value());
    EXPECT_EQ(event.parameters, (clients::SocialClient::AppEventParameters{{"Level_Info", c.levelInfo}}));
  }
  // It never initialises the client itself.
  EXPECT_EQ(w.social->inits.size(), 0u);
}

TEST(FacebookAnalyticsManager, ASecondIsDestroyedAndTheFirstStays) {
  ServiceWorld w;
  w.Enter(R"([{"name": "First", "components": [{"type": "FacebookAnalyticsManager"}]}])");
  FacebookAnalyticsManager* first = FacebookAnalyticsManager::instance.get();
  engine::Object* second = w.Enter(R"([{"name": "Second", "components": [{"type": "FacebookAnalyticsManager"}]}])");
  EXPECT_TRUE(second->isDestroying());
  // The duplicate must not be kept alive across scenes, since it is already on its way out.
  EXPECT_FALSE(second->isKeptAlive());
  w.world->Frame(0.02f);
  EXPECT_EQ(FacebookAnalyticsManager::instance.get(), first);
  EXPECT_EQ(w.world->FindObject("Second"), nullptr);
}

}  // namespace
