/*
 * Exercises how a behaviour receives the manager, its record and its state, when it is answered
 * again, and how it leaves the manager's events. Probes append each hook call as "label.hook" to
 * one shared list, which the tests clear just before the step they measure, so the list shows both
 * who was reached and in what order. The events are static members of MoxManager, not of one
 * instance, so a subscription has to be removed when its behaviour goes. Gestures reach a
 * behaviour only if it had registered for input before it was enabled.
 */
#include "framework/mox_behaviour.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/preferences.h"
#include "engine/world.h"
#include "framework/mox_manager.h"
#include "framework/mox_tools.h"
#include "probe_behaviour.h"
#include "spine_test_world.h"

namespace {

using spine_testing::AddProbe;
using spine_testing::ProbeBehaviour;
using spine_testing::SpawnProbe;
using spine_testing::SpineWorld;

class MoxBehaviourTest : public ::testing::Test {
 protected:
  // Tests that call this before spawning probes have the manager enabled first, so each probe is
  // answered during its own enabling, unlike in the batch test below.
  MoxManager& AddManager() { return world->CreateObject("Manager").AddComponent<MoxManager>(); }

  SpineWorld world;
  std::vector<std::string> calls;
};

TEST_F(MoxBehaviourTest, InAFreshSceneBehavioursAreEnabledBeforeTheManagerAndMeetItAtDataLoad) {
  // One batch, as a scene load brings it: the manager listed first still comes after the
  // behaviours, so their announcement finds no manager.
  spine_testing::MakeToolbox(*world);
  world->preferences().SetInt("currentLevelNumber", 3);
  std::vector<std::unique_ptr<engine::Object>> batch;
  batch.push_back(std::make_unique<engine::Object>(*world, "Manager"));
  batch.push_back(std::make_unique<engine::Object>(*world, "Lighter"));
  auto manager = std::make_unique<MoxManager>();
  // Taken before ownership moves into the object; moving the unique_ptr leaves the component at
  // its address, so the reference stays good.
  MoxManager& theManager = *manager;
  batch[0]->AttachUncreated(std::move(manager));
  ProbeBehaviour& probe = AddProbe(*batch[1], calls, "a");
  world->Enter(std::move(batch), nullptr);

  EXPECT_FALSE(probe.gameManager);
  EXPECT_EQ(probe.gameplayData, nullptr);
  EXPECT_EQ(probe.distributions, 0);
  // Holding this pointer keeps the first record alive, so the record loaded later cannot reuse its
  // address and the inequality below is meaningful.
  const std::shared_ptr<GameplayData> constructed = theManager.gameplayData;

  theManager.ChangeGameState(GameState::GAME_DATA_LOADED);
  world.Frames(1);
  EXPECT_EQ(probe.gameManager.get(), &theManager);
  EXPECT_EQ(probe.gameplayData, theManager.gameplayData);
  EXPECT_NE(probe.gameplayData, constructed);
  EXPECT_EQ(probe.gameplayData->currentLevelNumber, 3);
}

// The others hold the manager, its record and its state already, so only the newcomer is
// answered: enabling N behaviours costs N answers, not N x N.
TEST_F(MoxBehaviourTest, BehaviourEnabledWithTheManagerEnabledGetsItAtOnceAndOthersKeepWhatTheyHold) {
  MoxManager& manager = AddManager();
  ProbeBehaviour& first = SpawnProbe(*world, calls, "a");
  EXPECT_EQ(first.gameManager.get(), &manager);
  calls.clear();
  ProbeBehaviour& second = SpawnProbe(*world, calls, "b");
  EXPECT_EQ(second.gameManager.get(), &manager);
  EXPECT_EQ(second.gameplayData, manager.gameplayData);
  EXPECT_EQ(first.gameplayData, manager.gameplayData);
  EXPECT_EQ(calls, (std::vector<std::string>{"b.OnSelfDistributionAction"}));
  for (int i = 0; i < 100; ++i) SpawnProbe(*world, calls, "n");
  // Still the single answer from its own enabling. If each enabling reached everyone, this would
  // be 102: one for itself, one for "b" and 100 for the "n" probes.
  EXPECT_EQ(first.distributions, 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "n.OnSelfDistributionAction"), 100);
}

// A record or state the others may not hold yet (the manager's field replaced, its state set
// by hand) makes the next answer reach everyone again.
TEST_F(MoxBehaviourTest, AnAnswerReachesEveryoneWhenTheManagerHoldsSomethingNew) {
  MoxManager& manager = AddManager();
  ProbeBehaviour& a = SpawnProbe(*world, calls, "a");
  // Written straight to the field, so "a" is not told and still holds the old state until the next
  // answer.
  manager.gameState = GameState::GAME_INITIALIZED;
  calls.clear();
  SpawnProbe(*world, calls, "b");
  EXPECT_EQ(calls, (std::vector<std::string>{"a.OnSelfDistributionAction", "b.OnSelfDistributionAction"}));
  EXPECT_EQ(a.gameState, GameState::GAME_INITIALIZED);
  // The previous answer brought "a" and "b" up to date, so the one for "c" goes to "c" alone.
  calls.clear();
  SpawnProbe(*world, calls, "c");
  EXPECT_EQ(calls, (std::vector<std::string>{"c.OnSelfDistributionAction"}));
}

TEST_F(MoxBehaviourTest, SwitchingOffAndOnHandsItTheCurrentRecordAndStateAgain) {
  MoxManager& manager = AddManager();
  ProbeBehaviour& a = SpawnProbe(*world, calls, "a");
  ProbeBehaviour& b = SpawnProbe(*world, calls, "b");
  a.SetEnabled(false);
  manager.ChangeGameState(GameState::GAME_PLAY_STARTED);
  world.Frames(1);
  EXPECT_EQ(b.gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_EQ(a.gameState, GameState::NONE) << "a switched-off behaviour misses the change";
  // Puts a new record in place instead of editing the shared one, so "b" now holds an outdated
  // pointer. That is why switching "a" on also reaches "b" below.
  manager.gameplayData = std::make_shared<GameplayData>(GameplayData{.currentLevelNumber = 8});

  calls.clear();
  a.SetEnabled(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"b.OnSelfDistributionAction", "a.OnSelfDistributionAction"}))
      << "events reach behaviours in the order of their latest enabling";
  EXPECT_EQ(a.gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_EQ(a.gameplayData->currentLevelNumber, 8);
  // Compares pointers: both behaviours share the manager's one record, not equal copies.
  EXPECT_EQ(b.gameplayData, a.gameplayData);
}

// The behaviour events that still hold a subscription.
std::vector<std::string> SubscribedEvents() {
  std::vector<std::string> subscribed;
  // Keeps only the names of events that are not empty, so a failed comparison prints exactly which
  // subscriptions were left. A new behaviour event needs a line below and a higher count in the
  // test that expects 12.
  auto note = [&subscribed](const char* name, bool empty) {
    if (!empty) subscribed.push_back(name);
  };
  note("OnSelfDistributionAction", MoxManager::OnSelfDistributionAction.empty());
  note("OnChangeGameState", MoxManager::OnChangeGameState.empty());
  note("OnNone", MoxManager::OnNone.empty());
  note("OnGameDataLoad", MoxManager::OnGameDataLoad.empty());
  note("OnGameInitialize", MoxManager::OnGameInitialize.empty());
  note("OnGameStart", MoxManager::OnGameStart.empty());
  note("OnGameOver", MoxManager::OnGameOver.empty());
  note("OnCompleteTask", MoxManager::OnCompleteTask.empty());
  note("OnIncompleteTask", MoxManager::OnIncompleteTask.empty());
  note("OnTap", MoxManager::OnTap.empty());
  note("OnDrag", MoxManager::OnDrag.empty());
  note("OnSwip", MoxManager::OnSwip.empty());
  return subscribed;
}

TEST_F(MoxBehaviourTest, SwitchedOffOrDestroyedBehaviourLeavesEveryEventAndHearsNothing) {
  const struct {
    const char* name;
    void (*remove)(ProbeBehaviour&);
  } cases[] = {
      {"object deactivated", [](ProbeBehaviour& p) { p.object().SetActive(false); }},
      {"component disabled", [](ProbeBehaviour& p) { p.SetEnabled(false); }},
      {"destroyed", [](ProbeBehaviour& p) { p.object().Destroy(); }},
  };
  MoxManager& manager = AddManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeBehaviour& probe = SpawnProbe(*world, calls, c.name, /*wantsInput=*/true);
    // Proves the probe was subscribed to all twelve events, input included; without this the empty
    // list expected after removal could pass for a probe that never subscribed.
    ASSERT_EQ(SubscribedEvents().size(), 12u);
    // In the last case this destroys the probe's object, so nothing below may use the reference
    // again.
    c.remove(probe);
    world.Frames(1);
    EXPECT_EQ(SubscribedEvents(), std::vector<std::string>{});
    calls.clear();
    // Under AddressSanitizer a subscription left behind by a destroyed one would be a use after
    // free here.
    manager.ChangeGameState(GameState::NONE);
    manager.OnCompleteATask();
    manager.OnIncompleteATask();
    manager.ProcessTapping(TappingType::TAP_START, {});
    manager.ProcessDragging({1, 0, 0});
    manager.ProcessSwipping(SwippingType::SWIP_UP);
    manager.DistributeMoxManager();
    // The extra frame lets a hook that runs late show up before the list is checked.
    world.Frames(1);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(calls.empty()) << calls.front();
  }
}

TEST_F(MoxBehaviourTest, OnlyBehavioursRegisteredForInputHearGestures) {
  MoxManager& manager = AddManager();
  SpawnProbe(*world, calls, "plain");
  SpawnProbe(*world, calls, "input", /*wantsInput=*/true);
  // Drops the entries both probes made when the manager answered their enabling, leaving only
  // gestures.
  calls.clear();
  manager.ProcessTapping(TappingType::TAP_START, {1, 0, 0});
  manager.ProcessDragging({0, 1, 0});
  manager.ProcessSwipping(SwippingType::SWIP_DOWN);
  EXPECT_EQ(calls, (std::vector<std::string>{"input.OnTapStart", "input.OnDrag", "input.OnSwipDown"}));
}

TEST_F(MoxBehaviourTest, TapsAndSwipesReachTheirHooks) {
  MoxManager& manager = AddManager();
  ProbeBehaviour& probe = SpawnProbe(*world, calls, "p", /*wantsInput=*/true);
  // The last two rows, NONE and the out-of-range 9, must pass through without calling a hook.
  const struct {
    TappingType type;
    const char* hook;  // null: no hook
  } taps[] = {{TappingType::TAP_START, "p.OnTapStart"},
              {TappingType::TAP_END, "p.OnTapEnd"},
              {TappingType::TAP_N_HOLD, "p.OnTapAndHold"},
              {TappingType::NONE, nullptr},
              {static_cast<TappingType>(9), nullptr}};
  for (const auto& tap : taps) {
    SCOPED_TRACE(static_cast<int>(tap.type));
    calls.clear();
    // Reset for each row, so the point checked below must come from this tap and not from the one
    // before.
    probe.lastPoint = {};
    manager.ProcessTapping(tap.type, {4, 5, 6});
    if (tap.hook != nullptr) {
      EXPECT_EQ(calls, std::vector<std::string>{tap.hook});
      EXPECT_EQ(probe.lastPoint, (engine::Vec3{4, 5, 6}));
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
  // Swipes carry no point, so only the hook is checked. The value 4 lies one past SWIP_RIGHT and
  // must reach no hook.
  const struct {
    SwippingType type;
    const char* hook;
  } swipes[] = {{SwippingType::SWIP_UP, "p.OnSwipUp"},
                {SwippingType::SWIP_DOWN, "p.OnSwipDown"},
                {SwippingType::SWIP_LEFT, "p.OnSwipLeft"},
                {SwippingType::SWIP_RIGHT, "p.OnSwipRight"},
                {static_cast<SwippingType>(4), nullptr}};
  for (const auto& swipe : swipes) {
    SCOPED_TRACE(static_cast<int>(swipe.type));
    calls.clear();
    manager.ProcessSwipping(swipe.type);
    EXPECT_EQ(calls, swipe.hook ? std::vector<std::string>{swipe.hook} : std::vector<std::string>{});
  }
}

// Registers only after its first enabling.
struct LateRegistrant : ProbeBehaviour {
  void OnStart() override { Registar_For_Input_Callback(); }
};

TEST_F(MoxBehaviourTest, RegisteringAfterEnablingTakesEffectAtTheNextEnabling) {
  MoxManager& manager = AddManager();
  LateRegistrant& late = world->CreateObject("late").AddComponent<LateRegistrant>();
  late.calls = &calls;
  late.label = "late";
  // Gives OnStart a frame to run; it registers the component, which by then is already enabled.
  world.Frames(1);
  ASSERT_TRUE(late.isRegisteredForInput());
  late.SetEnabled(false);  // removes input subscriptions that were never made: harmless
  EXPECT_TRUE(MoxManager::OnTap.empty());
  // This enabling finds the registration in place and makes the input subscriptions, so the tap
  // below is heard.
  late.SetEnabled(true);
  calls.clear();
  manager.ProcessTapping(TappingType::TAP_END, {});
  EXPECT_EQ(calls, (std::vector<std::string>{"late.OnTapEnd"}));
}

TEST_F(MoxBehaviourTest, CreationTakesTheToolboxAndNothingElse) {
  // Made before the probe, which takes the toolbox when it is created. No manager is added, so the
  // manager, record and state must keep their initial values.
  com::bramblewick::utility::MoxTools& tools = spine_testing::MakeToolbox(*world);
  ProbeBehaviour& probe = SpawnProbe(*world, calls, "a");
  EXPECT_EQ(probe.MoxTools.get(), &tools);
  EXPECT_FALSE(probe.gameManager) << "no manager has distributed itself";
  EXPECT_EQ(probe.gameplayData, nullptr);
  EXPECT_EQ(probe.gameState, GameState::NONE);
  EXPECT_FALSE(probe.isRegisteredForInput());
  EXPECT_EQ(probe.ExecutionOrder(), -10);
  EXPECT_EQ(probe.EditorIconPath(), "MoxBehaviourIcon");
}

}  // namespace
