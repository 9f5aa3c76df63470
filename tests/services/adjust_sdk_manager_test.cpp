/*
 * Drives AdjustSDKManager through small JSON scenes and checks what arrives at the attribution
 * client of a ServiceWorld. That client records calls as text in calls and the configurations it
 * was started with in starts, so tests compare these lists after entering a scene or calling the
 * manager. Entering a scene creates the component and fills its fields, and this alone starts the
 * client when startManually is false. The rest covers event lookup, pause reports and the refusal
 * of malformed scene data.
 */
#include "services/adjust_sdk_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "service_world.h"

namespace {

using services_testing::ServiceWorld;
using Calls = std::vector<std::string>;

// Returns the JSON for one object holding the manager. The fields argument is pasted in as bare
// members without outer braces, so an empty string gives "fields": {}. Callers add the square
// brackets that turn the object into a scene.
std::string ManagerObject(const std::string& name, const std::string& fields) {
  return R"({"name": ")" + name + R"(", "components": [{"type": "AdjustSDKManager", "fields": {)" + fields + "}}]}";
}

// Nothing starts on entering the scene because startManually is not set to false. Initialization()
// and StartAdjust() then each start the client, and the second call is not suppressed.
TEST(AdjustSDKManager, DefaultConfigurationStartsOnlyWhenAskedAndEveryAskStartsAgain) {
  ServiceWorld w;
  w.Enter("[" + ManagerObject("Adjust", R"("appTokenForAndroid": "android-token", "appTokenForIOS": "ios")") + "]");
  AdjustSDKManager* manager = AdjustSDKManager::Instance.get();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->object().isKeptAlive());
  EXPECT_EQ(manager->appTokenInUse(), "android-token");
  EXPECT_EQ(w.attribution->calls, Calls{});

  manager->Initialization();
  manager->StartAdjust();
  EXPECT_EQ(w.attribution->calls, (Calls{"Start", "Start"}));
  // Everything apart from the token comes from the component's defaults, as the scene sets only
  // the two tokens.
  const clients::AdjustConfig& config = w.attribution->starts[0];
  EXPECT_EQ(config.appToken, "android-token");
  EXPECT_EQ(config.environment, clients::AdjustEnvironment::SANDBOX);
  EXPECT_EQ(config.logLevel, clients::AdjustLogLevel::VERBOSE);
  EXPECT_FALSE(config.allowSuppressLogLevel);
  EXPECT_FALSE(config.sendInBackground);
  EXPECT_FALSE(config.eventBuffering);
  EXPECT_TRUE(config.launchDeferredDeeplink);
  EXPECT_EQ(config.delayStart, 0.0);
}

// Enumerations are given in the scene as numbers: environment 1 arrives as PRODUCTION and logLevel
// 4 as WARN. The values differ from the defaults checked in the test above, so a field that was
// ignored would show.
TEST(AdjustSDKManager, SceneSettingsReachTheConfiguration) {
  ServiceWorld w;
  w.Enter("[" + ManagerObject("Adjust", R"("appTokenForAndroid": "t", "environment": 1, "logLevel": 4,
      "eventBuffering": true, "sendInBackground": true, "launchDeferredDeeplink": false, "startDelay": 2.5)") + "]");
  AdjustSDKManager::Instance->StartAdjust();
  ASSERT_EQ(w.attribution->starts.size(), 1u);
  const clients::AdjustConfig& config = w.attribution->starts[0];
  EXPECT_EQ(config.environment, clients::AdjustEnvironment::PRODUCTION);
  EXPECT_EQ(config.logLevel, clients::AdjustLogLevel::WARN);
  EXPECT_TRUE(config.eventBuffering);
  EXPECT_TRUE(config.sendInBackground);
  EXPECT_FALSE(config.launchDeferredDeeplink);
  EXPECT_EQ(config.delayStart, 2.5);
}

TEST(AdjustSDKManager, OnlyTheSuppressLevelAllowsSuppressing) {
  for (int level = 1; level <= 7; ++level) {
    SCOPED_TRACE(level);
    // A fresh world for each level means that starts holds just the one entry made by this pass.
    ServiceWorld w;
    w.Enter("[" + ManagerObject("Adjust", R"("startManually": false, "logLevel": )" + std::to_string(level)) + "]");
    ASSERT_EQ(w.attribution->starts.size(), 1u);
    // Level 7 is the only one that sets the flag; level 6, for example, is passed on with
    // allowSuppressLogLevel false.
    EXPECT_EQ(w.attribution->starts[0].allowSuppressLogLevel, level == 7);
    EXPECT_EQ(static_cast<int>(w.attribution->starts[0].logLevel), level);
  }
}

// The duplicate gives up the instance but still runs its automatic start, with its own token. The
// client therefore sees two starts, the first with "first" and the second with "second".
TEST(AdjustSDKManager, AutomaticStartRunsOnCreationAndADestroyedDuplicateStillStarts) {
  ServiceWorld w;
  w.Enter("[" + ManagerObject("First", R"("startManually": false, "appTokenForAndroid": "first")") + "]");
  AdjustSDKManager* first = AdjustSDKManager::Instance.get();
  EXPECT_EQ(w.attribution->calls, Calls{"Start"});

  // A later scene with its own manager.
  engine::Object* second =
      w.Enter("[" + ManagerObject("Second", R"("startManually": false, "appTokenForAndroid": "second")") + "]");
  ASSERT_NE(second, nullptr);
  // Destruction is only marked at this point; the object can no longer be found once the frame
  // below has run.
  EXPECT_TRUE(second->isDestroying());
  EXPECT_EQ(AdjustSDKManager::Instance.get(), first);
  EXPECT_EQ(w.attribution->calls, (Calls{"Start", "Start"}));
  EXPECT_EQ(w.attribution->starts[1].appToken, "second");
  w.world->Frame(0.02f);
  EXPECT_EQ(w.world->FindObject("Second"), nullptr);
  EXPECT_EQ(AdjustSDKManager::Instance.get(), first);
}

// The recorded text shows amounts with six decimals, so 0.99 reads 0.990000. In the call with a
// transaction id the id comes before the currency, while the recorded line prints the currency
// first.
TEST(AdjustSDKManager, EventsAndRevenueGoToTheClientAsGiven) {
  ServiceWorld w;
  w.Enter("[" + ManagerObject("Adjust", "") + "]");
  AdjustSDKManager& manager = *AdjustSDKManager::Instance;
  manager.TrackAdjustEvent("abc123");
  manager.TrackRevenue("rev1", 0.99, "EUR");
  // Token, amount, transaction id, currency.
  manager.TrackRevenueWithDeDuplication("rev2", 4.5, "order-7", "USD");
  EXPECT_EQ(w.attribution->calls, (Calls{"TrackEvent abc123", "TrackEvent rev1 revenue 0.990000 EUR",
                                         "TrackEvent rev2 revenue 4.500000 USD tx order-7"}));
}

// The argument type picks the lookup. AdjustEventTrack{3} searches for the identifier "3" and
// takes the first match at index 0, giving three-a, while the plain integer 3 takes the entry at
// index 3, giving level.
TEST(AdjustSDKManager, PreConfiguredEventsByIdentifierAndByIndex) {
  ServiceWorld w;
  w.Enter("[" + ManagerObject("Adjust", R"("listOfAdjustEventTracker": [
      {"uniqueIdentifier": "3", "eventTokenForAndroid": "three-a"},
      {"uniqueIdentifier": "3", "eventTokenForAndroid": "three-b"},
      {"uniqueIdentifier": "defaults"},
      {"uniqueIdentifier": "Level", "eventTokenForAndroid": "level", "eventTokenForIOS": "level-ios"}])") + "]");
  AdjustSDKManager& manager = *AdjustSDKManager::Instance;
  ASSERT_EQ(manager.listOfAdjustEventTracker.size(), 4u);
  // A token left out of an entry keeps this placeholder text, and it is sent like a real token, as
  // the case for index 2 shows.
  EXPECT_EQ(manager.listOfAdjustEventTracker[2].eventTokenForIOS, "{EventToken = iOS}");

  struct Case {
    const char* name;
    std::function<void()> invoke;
    Calls expected;
  } cases[] = {
      {"value 3: the lower of two entries named \"3\"", [&] { manager.InvokePreConfigEvent(AdjustEventTrack{3}); },
       {"TrackEvent three-a"}},
      {"value 4: no entry", [&] { manager.InvokePreConfigEvent(AdjustEventTrack{4}); }, {}},
      {"index 2: the defaults", [&] { manager.InvokePreConfigEvent(2); }, {"TrackEvent {EventToken = Android}"}},
      {"index -1", [&] { manager.InvokePreConfigEvent(-1); }, {}},
      {"index of the count", [&] { manager.InvokePreConfigEvent(4); }, {}},
      {"index 3", [&] { manager.InvokePreConfigEvent(3); }, {"TrackEvent level"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an empty expectation proves that this call tracked nothing.
    w.attribution->calls.clear();
    c.invoke();
    EXPECT_EQ(w.attribution->calls, c.expected);
  }
}

// Covers both lookups on an empty list: no identifier matches "0", and index 0 already equals the
// count, so it is out of range.
TEST(AdjustSDKManager, AnEmptyTableTracksNothing) {
  ServiceWorld w;
  w.Enter("[" + ManagerObject("Adjust", "") + "]");
  AdjustSDKManager::Instance->InvokePreConfigEvent(AdjustEventTrack{0});
  AdjustSDKManager::Instance->InvokePreConfigEvent(0);
  EXPECT_EQ(w.attribution->calls, Calls{});
}

TEST(AdjustSDKManager, PauseAndResumeReachTheClient) {
  ServiceWorld w;
  w.Enter("[" + ManagerObject("Adjust", "") + "]");
  w.world->Frame(0.02f);  // pause reports reach components that have had their first frame
  w.world->ReportApplicationPause(true);
  w.world->Frame(0.02f);
  w.world->ReportApplicationPause(false);
  // The pause and the resume each get a frame of their own before the recorded calls are compared.
  w.world->Frame(0.02f);
  EXPECT_EQ(w.attribution->calls, (Calls{"OnPause", "OnResume"}));
}

// The refusal must name the list and the position in it, so that a scene author can find the
// entry. Here the first entry is valid and the second has a number as its identifier, hence "[1]".
TEST(AdjustSDKManager, AMalformedTableEntryIsRefusedWithItsPlace) {
  ServiceWorld w;
  std::string error = w.RefusalOf("[" + ManagerObject("Adjust", R"("listOfAdjustEventTracker": [
      {"uniqueIdentifier": "a"}, {"uniqueIdentifier": 7}])") + "]");
  EXPECT_NE(error.find("listOfAdjustEventTracker"), std::string::npos) << error;
  EXPECT_NE(error.find("[1]: uniqueIdentifier: expected text, got a number"), std::string::npos) << error;
  error = w.RefusalOf("[" + ManagerObject("Adjust", R"("listOfAdjustEventTracker": ["a"])") + "]");
  EXPECT_NE(error.find("[0]: expected a pre-configured event"), std::string::npos) << error;
  // A misspelt member is refused instead of being skipped; otherwise the entry would quietly keep
  // the default token.
  error = w.RefusalOf("[" + ManagerObject("Adjust", R"("listOfAdjustEventTracker": [{"eventTokenForAndriod": "x"}])") + "]");
  EXPECT_NE(error.find("[0]: unknown member \"eventTokenForAndriod\" (expected \"uniqueIdentifier\""),
            std::string::npos)
      << error;
}

}  // namespace
