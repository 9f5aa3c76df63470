/*
 * Drives MoxManager frame by frame in a test world and checks its state machine and the services
 * around it. A request made with ChangeGameState is queued; stepping a frame applies it by running
 * the step hook and then publishing the new state, and the tests read the resulting order from a
 * shared list of calls and from the captured log. Probes spawned into the world record the hooks
 * they receive, with the state they saw in step hooks. Later tests cover task counting, level
 * arithmetic, loading and saving the record, input relay, screens, sound and the scene data table.
 */
#include "framework/mox_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_clip.h"
#include "engine/log.h"
#include "engine/render/particle_effect.h"
#include "engine/ui/ui_label.h"
#include "engine/object.h"
#include "engine/preferences.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "framework/mox_tools.h"
#include "probe_behaviour.h"
#include "spine_test_world.h"

namespace {

using spine_testing::ProbeBehaviour;
using spine_testing::SpawnProbe;
using spine_testing::SpineWorld;

// Notes the manager's state in the frame's updates and in the after-update pass, and can make a
// request from inside the updates of a chosen frame.
struct FrameWatcher : engine::Component {
  std::vector<std::string>* calls = nullptr;
  MoxManager* manager = nullptr;
  // -1 matches no frame, so a watcher makes no request unless told to.
  std::int64_t requestInFrame = -1;
  GameState request = GameState::NONE;

  void OnFrame() override {
    Note("frame");
    // Comes after the note, so 2.frame@NONE would be written even if a request were applied at
    // once; 2.after@NONE is the entry that shows the request waits.
    if (world().time().frameCount() == requestInFrame) manager->ChangeGameState(request);
  }
  void OnAfterFrame() override { Note("after"); }
  void Note(const char* pass) {
    calls->push_back(std::to_string(world().time().frameCount()) + "." + pass + "@" + ToString(manager->gameState));
  }
};

class MoxManagerTest : public ::testing::Test {
 protected:
  MoxManager& AddManager(const char* name = "Manager") {
    return world->CreateObject(name).AddComponent<MoxManager>();
  }
  // Counts applied changes by their log line. rfind with position 0 can match only at the start,
  // so a line that merely contains the words is not counted.
  int ExecutingLines() const {
    int count = 0;
    for (const engine::LogLine& line : log.lines()) count += line.text.rfind("Executing: ", 0) == 0;
    return count;
  }

  // Declared before the world, so it is already capturing while the world is built and still
  // capturing while it is torn down.
  engine::LogCapture log;
  SpineWorld world;
  std::vector<std::string> calls;
};

TEST_F(MoxManagerTest, RequestIsAppliedNextFrameAfterTheUpdatesAndBeforeTheAfterPass) {
  MoxManager& manager = AddManager();
  FrameWatcher& watcher = world->CreateObject("watcher").AddComponent<FrameWatcher>();
  watcher.calls = &calls;
  watcher.manager = &manager;
  watcher.requestInFrame = 2;
  watcher.request = GameState::GAME_PLAY_STARTED;
  world.Frames(3);
  const std::vector<std::string> expected = {
      "1.frame@NONE", "1.after@NONE",
      "2.frame@NONE", "2.after@NONE",  // the frame of the request: nothing changes
      "3.frame@NONE", "3.after@GAME_PLAY_STARTED"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(log.Count("Executing: GAME_PLAY_STARTED"), 1);
}

// Moving to GAME_DATA_LOADED first makes the previous state differ from the initial NONE, so the @
// part of each hook shows which state it saw. Both probes' step hooks run before the first probe
// hears of the new state.
TEST_F(MoxManagerTest, StepHooksSeeThePreviousStateAndTheStateEventComesAfterAllOfThem) {
  MoxManager& manager = AddManager();
  ProbeBehaviour& a = SpawnProbe(*world, calls, "a");
  SpawnProbe(*world, calls, "b");
  manager.ChangeGameState(GameState::GAME_DATA_LOADED);
  world.Frames(1);
  calls.clear();
  manager.ChangeGameState(GameState::GAME_PLAY_STARTED);
  world.Frames(1);
  const std::vector<std::string> expected = {
      "a.OnGameStart@GAME_DATA_LOADED", "b.OnGameStart@GAME_DATA_LOADED",
      "a.OnChangeGameState(GAME_PLAY_STARTED)", "b.OnChangeGameState(GAME_PLAY_STARTED)"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(manager.gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_EQ(a.gameState, GameState::GAME_PLAY_STARTED);
}

// Each queued request runs in full before the next one begins: OnGameOver already sees
// GAME_PLAY_STARTED, the state the first request has just set.
TEST_F(MoxManagerTest, TwoRequestsInOneFrameBothRunNextFrameInOrder) {
  spine_testing::MakeToolbox(*world);
  MoxManager& manager = AddManager();
  SpawnProbe(*world, calls, "a");
  calls.clear();
  manager.ChangeGameState(GameState::GAME_PLAY_STARTED);
  manager.ChangeGameState(GameState::GAME_PLAY_ENDED);
  world.Frames(1);
  const std::vector<std::string> expected = {
      "a.OnGameStart@NONE", "a.OnChangeGameState(GAME_PLAY_STARTED)",
      "a.OnGameOver@GAME_PLAY_STARTED", "a.OnChangeGameState(GAME_PLAY_ENDED)"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(manager.gameState, GameState::GAME_PLAY_ENDED);
  std::vector<std::string> executing;
  for (const engine::LogLine& line : log.lines()) {
    if (line.text.rfind("Executing: ", 0) == 0) executing.push_back(line.text);
  }
  EXPECT_EQ(executing, (std::vector<std::string>{"Executing: GAME_PLAY_STARTED", "Executing: GAME_PLAY_ENDED"}));
}

// A repeated request is not merged, and one for the state already current is not skipped.
TEST_F(MoxManagerTest, SameStateRequestedTwiceRunsItsStepTwice) {
  MoxManager& manager = AddManager();
  SpawnProbe(*world, calls, "a");
  calls.clear();
  manager.ChangeGameState(GameState::NONE);
  manager.ChangeGameState(GameState::NONE);
  world.Frames(1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.OnNone@NONE"), 2);
  EXPECT_EQ(log.Count("Executing: NONE"), 2);
}

// A manager that chains its states from its steps, as the level scenes' manager does.
struct ChainingManager : MoxManager {
  void OnCreate() override {
    MoxManager::OnCreate();
    ChangeGameState(GameState::NONE);
  }
  void None() override {
    MoxManager::None();
    // A request made from inside a step waits for the next frame like any other, which keeps the
    // chain at one state per frame.
    ChangeGameState(GameState::GAME_INITIALIZED);
  }
};

TEST_F(MoxManagerTest, AChainOfStatesTakesOneFramePerState) {
  ChainingManager& manager = world->CreateObject("Manager").AddComponent<ChainingManager>();
  std::vector<GameState> perFrame;
  for (int i = 0; i < 3; ++i) {
    world.Frames(1);
    perFrame.push_back(manager.gameState);
  }
  // NONE is current after frame 1 (as at construction, but now applied), then the next link.
  EXPECT_EQ(perFrame, (std::vector<GameState>{GameState::NONE, GameState::GAME_INITIALIZED,
                                              GameState::GAME_INITIALIZED}));
  EXPECT_EQ(log.Count("Executing: NONE"), 1);
  EXPECT_EQ(log.Count("Executing: GAME_INITIALIZED"), 1);
}

// Pausing stores the state it interrupts; resuming sets and publishes that state but calls no
// OnGameStart, so play is not started anew. The log names the restored state, not the resume.
TEST_F(MoxManagerTest, PauseThenResumeRestoresThePlayStateWithoutRunningItsStep) {
  MoxManager& manager = AddManager();
  SpawnProbe(*world, calls, "a");
  manager.ChangeGameState(GameState::GAME_PLAY_STARTED);
  world.Frames(1);
  manager.ChangeGameState(GameState::GAME_PLAY_PAUSED);
  world.Frames(1);
  EXPECT_EQ(manager.gameState, GameState::GAME_PLAY_PAUSED);
  calls.clear();
  log.Clear();
  manager.ChangeGameState(GameState::GAME_PLAY_UNPAUSED);
  world.Frames(1);
  EXPECT_EQ(manager.gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.OnChangeGameState(GAME_PLAY_STARTED)"}));
  EXPECT_EQ(log.Count("Executing: GAME_PLAY_STARTED"), 1);
  EXPECT_FALSE(log.Contains("GAME_PLAY_UNPAUSED"));
}

// A pause overwrites the stored state; other changes leave it alone. In the first case the second
// pause stores GAME_PLAY_PAUSED itself, so the resume ends there; in the third, starting play
// after the pause leaves GAME_INITIALIZED stored, and the resume goes back to it.
TEST_F(MoxManagerTest, PauseAndResumeEdgeCases) {
  const struct {
    const char* name;
    std::vector<GameState> requests;  // one per frame
    GameState expected;
  } cases[] = {
      {"pausing twice restores the pause",
       {GameState::GAME_PLAY_STARTED, GameState::GAME_PLAY_PAUSED, GameState::GAME_PLAY_PAUSED,
        GameState::GAME_PLAY_UNPAUSED},
       GameState::GAME_PLAY_PAUSED},
      {"resume without a pause restores NONE", {GameState::GAME_PLAY_STARTED, GameState::GAME_PLAY_UNPAUSED},
       GameState::NONE},
      {"a resume restores the state of the last pause",
       {GameState::GAME_INITIALIZED, GameState::GAME_PLAY_PAUSED, GameState::GAME_PLAY_STARTED,
        GameState::GAME_PLAY_UNPAUSED},
       GameState::GAME_INITIALIZED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MoxManager& manager = AddManager(c.name);
    for (GameState request : c.requests) {
      manager.ChangeGameState(request);
      world.Frames(1);
    }
    EXPECT_EQ(manager.gameState, c.expected);
    // The manager has to be gone before the next case adds its own; a frame is stepped so the
    // destruction takes place.
    manager.object().Destroy();
    world.Frames(1);
  }
}

// 42 has no step and no name: no step hook runs, the log and the event show the number, and the
// value still becomes the current state.
TEST_F(MoxManagerTest, ValueOutsideTheEnumerationRunsNoStepButIsLoggedStoredAndPublished) {
  MoxManager& manager = AddManager();
  SpawnProbe(*world, calls, "a");
  calls.clear();
  manager.ChangeGameState(static_cast<GameState>(42));
  world.Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.OnChangeGameState(42)"}));
  EXPECT_EQ(static_cast<int>(manager.gameState), 42);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Executing: 42"));
}

// Runs an action once, inside the updates of the next frame.
struct DoInNextFrame : engine::Component {
  std::function<void()> action;
  void OnFrame() override {
    // exchange empties action before the call, so it runs once even though OnFrame comes again in
    // later frames.
    if (action) std::exchange(action, {})();
  }
};

// A change still queued when its manager is destroyed or deactivated is dropped. For the
// deactivated one, waking it again must not apply the old request either, so the state stays NONE.
TEST_F(MoxManagerTest, PendingChangeGoesWithTheManagersObject) {
  const struct {
    const char* name;
    bool destroy;
  } cases[] = {{"destroyed", true}, {"deactivated", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MoxManager& manager = AddManager(c.name);
    SpawnProbe(*world, calls, "a");
    world.Frames(1);
    calls.clear();
    log.Clear();
    // Request and removal in the same frame; the object goes at that frame's end.
    world->CreateObject("doer").AddComponent<DoInNextFrame>().action = [&manager, destroy = c.destroy] {
      manager.ChangeGameState(GameState::GAME_PLAY_STARTED);
      if (destroy) {
        manager.object().Destroy();
      } else {
        manager.object().SetActive(false);
      }
    };
    // The first frame makes the request and the removal, the second is where the change would be
    // applied, so three are enough to show a survivor.
    world.Frames(3);
    if (!c.destroy) {
      manager.object().SetActive(true);
      world.Frames(2);
      EXPECT_EQ(manager.gameState, GameState::NONE);
    }
    EXPECT_EQ(ExecutingLines(), 0);
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(calls.empty()) << calls.front();
  }
}

TEST_F(MoxManagerTest, ReachingTheGivenTaskCountEndsTheLevelInSuccessOnce) {
  MoxManager& manager = AddManager();
  SpawnProbe(*world, calls, "a");
  manager.totalGivenTask = 1;
  // Moves the clock off zero, so an end time that was never stamped can't pass for a real one.
  world.RunUntil(0.5f);
  calls.clear();
  // Success and end time are set within this call, before a frame runs; only the change to
  // GAME_PLAY_ENDED waits for the next frame.
  manager.OnCompleteATask();
  EXPECT_TRUE(manager.gameplayData->isGameoverSuccess);
  EXPECT_FLOAT_EQ(manager.gameplayData->gameEndTime, world->time().time());
  EXPECT_GT(manager.gameplayData->gameEndTime, 0.0f);
  manager.OnCompleteATask();  // above the goal: counted and raised, ends nothing
  EXPECT_EQ(manager.totalCompletedTask, 2);
  world.Frames(2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.OnCompleteTask"), 2);
  EXPECT_EQ(log.Count("Executing: GAME_PLAY_ENDED"), 1);
  EXPECT_EQ(manager.gameState, GameState::GAME_PLAY_ENDED);
}

TEST_F(MoxManagerTest, NoGivenTaskNeverEndsTheLevelAndIncompleteTasksOnlyCount) {
  MoxManager& manager = AddManager();
  SpawnProbe(*world, calls, "a");
  calls.clear();
  manager.OnCompleteATask();
  manager.OnCompleteATask();
  manager.OnIncompleteATask();
  world.Frames(2);
  EXPECT_FALSE(manager.gameplayData->isGameoverSuccess);
  EXPECT_EQ(manager.totalIncompleteTask, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.OnCompleteTask", "a.OnCompleteTask", "a.OnIncompleteTask"}));
  EXPECT_EQ(ExecutingLines(), 0);
}

// The scene table follows one rule: take the level modulo 5, then modulo the number of level
// scenes, and add 1 for the boot scene. With four scenes, level 8 gives 8 % 5 = 3, 3 % 3 = 0,
// index 1; with six, level 12 gives 2 and index 3. A negative level gives 1, and without a level
// scene the result is 0.
TEST_F(MoxManagerTest, LevelArithmetic) {
  const struct {
    int level;
    int sceneCount;
    int validIndex;
  } cases[] = {
      // Five level scenes after the boot scene.
      {0, 6, 1}, {4, 6, 5}, {5, 6, 1}, {7, 6, 3}, {12, 6, 3}, {-3, 6, 1}, {-12, 6, 1},
      // Three level scenes: L 0..9.
      {0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 1}, {4, 4, 2}, {5, 4, 1}, {6, 4, 2}, {7, 4, 3}, {8, 4, 1},
      {9, 4, 2},
      // One level scene; more than five, of which only the first five are chosen.
      {3, 2, 1}, {4, 8, 5}, {9, 8, 5}, {10, 8, 1},
      // No level scene at all: the boot scene stays.
      {3, 1, 0}, {3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("L=" + std::to_string(c.level) + " N=" + std::to_string(c.sceneCount));
    EXPECT_EQ(MoxManager::ValidLevelIndex(c.level, c.sceneCount), c.validIndex);
  }
  // Remainder and quotient by 5, both truncated toward zero as C++ does: -7 gives -2 and -1, since
  // -1 * 5 - 2 = -7. GetModedLevelNumber can therefore be negative, unlike the scene index.
  const struct {
    int level;
    int moded;
    int multiplayer;
  } cycles[] = {{0, 0, 0}, {4, 4, 0}, {5, 0, 1}, {12, 2, 2}, {-3, -3, 0}, {-7, -2, -1}};
  for (const auto& c : cycles) {
    SCOPED_TRACE("L=" + std::to_string(c.level));
    MoxManager& manager = AddManager();
    manager.gameplayData->currentLevelNumber = c.level;
    EXPECT_EQ(manager.GetModedLevelNumber(), c.moded);
    EXPECT_EQ(manager.GetLevelMultiplayer(), c.multiplayer);
  }
}

TEST_F(MoxManagerTest, ValidLevelIndexUsesTheBuildAndRefusesABuildWithoutLevels) {
  MoxManager& inEmptyBuild = AddManager("boot");
  EXPECT_EQ(inEmptyBuild.GetValidLevelIndex(), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no level scene after the boot scene"));

  // Replaces the world, so inEmptyBuild must not be used after this line.
  world.Reopen(spine_testing::FixtureAssets("framework/fade"));
  // The boot scene and five levels; level 12 then maps to 12 % 5 + 1 = 3.
  ASSERT_EQ(world->sceneCount(), 6);
  MoxManager& manager = AddManager();
  manager.gameplayData->currentLevelNumber = 12;
  EXPECT_EQ(manager.GetValidLevelIndex(), 3);
}

TEST_F(MoxManagerTest, DataLoadStepLoadsTheStoredRecordAndDistributesIt) {
  world->preferences().SetInt("currentLevelNumber", 7);
  world->preferences().SetInt("gameScore", 30);
  spine_testing::MakeToolbox(*world);
  MoxManager& manager = AddManager();
  ProbeBehaviour& probe = SpawnProbe(*world, calls, "a");
  // Holding the first record keeps it alive, so the loaded one can't be given the same address and
  // the inequality below really tests that the record was replaced.
  const std::shared_ptr<GameplayData> constructed = manager.gameplayData;
  ASSERT_EQ(probe.gameplayData, constructed);
  calls.clear();
  manager.ChangeGameState(GameState::GAME_DATA_LOADED);
  world.Frames(1);
  EXPECT_NE(manager.gameplayData, constructed);
  EXPECT_EQ(manager.gameplayData->currentLevelNumber, 7);
  EXPECT_EQ(manager.gameplayData->gameScore, 30);
  EXPECT_EQ(probe.gameplayData, manager.gameplayData);
  // Distribution comes before the hook, so OnGameDataLoad already works with the loaded record,
  // while the state it sees is still the old NONE.
  EXPECT_EQ(calls, (std::vector<std::string>{"a.OnSelfDistributionAction", "a.OnGameDataLoad@NONE",
                                              "a.OnChangeGameState(GAME_DATA_LOADED)"}));
}

// Loading needs the toolbox, distributing doesn't: the failure is logged, the probe still gets its
// manager, and the state change completes.
TEST_F(MoxManagerTest, WithoutToolboxTheDataLoadStepSaysSoAndStillDistributes) {
  MoxManager& manager = AddManager();
  EXPECT_FALSE(manager.MoxTools);
  ProbeBehaviour& probe = SpawnProbe(*world, calls, "a");
  manager.ChangeGameState(GameState::GAME_DATA_LOADED);
  world.Frames(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GameDataLoad: no toolbox"));
  EXPECT_EQ(probe.gameManager.get(), &manager);
  EXPECT_EQ(manager.gameState, GameState::GAME_DATA_LOADED);
}

TEST_F(MoxManagerTest, InputIsRelayedUnchangedInEveryState) {
  MoxManager& manager = AddManager();
  ProbeBehaviour& listener = SpawnProbe(*world, calls, "in", /*wantsInput=*/true);
  for (GameState state : {GameState::NONE, GameState::GAME_INITIALIZED, GameState::GAME_PLAY_STARTED,
                          GameState::GAME_PLAY_PAUSED, GameState::GAME_PLAY_ENDED}) {
    SCOPED_TRACE(ToString(state));
    manager.ChangeGameState(state);
    world.Frames(1);
    ASSERT_EQ(manager.gameState, state);
    calls.clear();
    // The input calls are checked without stepping a frame: they reach the listener at once rather
    // than being queued like state requests.
    manager.ProcessTapping(TappingType::TAP_START, {1, 2, 3});
    EXPECT_EQ(listener.lastPoint, (engine::Vec3{1, 2, 3}));
    manager.ProcessDragging({0, 0.5f, 0});
    EXPECT_EQ(listener.lastDrag, (engine::Vec3{0, 0.5f, 0}));
    manager.ProcessSwipping(SwippingType::SWIP_LEFT);
    EXPECT_EQ(calls, (std::vector<std::string>{"in.OnTapStart", "in.OnDrag", "in.OnSwipLeft"}));
  }
}

TEST_F(MoxManagerTest, OnlyAnEnabledManagerAnswersAnnouncementsButDistributionReachesEveryone) {
  MoxManager& manager = AddManager();
  manager.SetEnabled(false);
  // Disabling takes the manager's subscription off the class-wide event, so a behaviour announcing
  // itself finds nobody listening.
  EXPECT_TRUE(MoxManager::OnAddMoxBehaviour.empty());
  ProbeBehaviour& a = SpawnProbe(*world, calls, "a");
  EXPECT_FALSE(a.gameManager) << "a disabled manager does not answer";

  manager.DistributeMoxManager();  // on demand, whatever the manager's switch
  EXPECT_EQ(a.gameManager.get(), &manager);
  EXPECT_EQ(a.gameplayData, manager.gameplayData);

  manager.SetEnabled(true);
  calls.clear();
  ProbeBehaviour& b = SpawnProbe(*world, calls, "b");
  EXPECT_EQ(b.gameManager.get(), &manager);
  // a holds the manager from the distribution above; only the newcomer is answered.
  EXPECT_EQ(calls, (std::vector<std::string>{"b.OnSelfDistributionAction"}));
  EXPECT_EQ(a.gameManager.get(), &manager);
}

// The cases run in sequence on one manager, and the order matters: the resume restores
// GAME_PLAY_ENDED only because that state was current when the pause before it was applied. The
// numbers pin the enumeration's values.
TEST_F(MoxManagerTest, LogLineNamesEachAppliedStateAsTheEnumerationWritesIt) {
  spine_testing::MakeToolbox(*world);
  MoxManager& manager = AddManager();
  const struct {
    GameState requested;
    int value;
    const char* logged;
  } cases[] = {
      {GameState::NONE, 0, "Executing: NONE"},
      {GameState::GAME_DATA_LOADED, 1, "Executing: GAME_DATA_LOADED"},
      {GameState::GAME_INITIALIZED, 2, "Executing: GAME_INITIALIZED"},
      {GameState::GAME_PLAY_STARTED, 3, "Executing: GAME_PLAY_STARTED"},
      {GameState::GAME_PLAY_ENDED, 4, "Executing: GAME_PLAY_ENDED"},
      {GameState::GAME_PLAY_PAUSED, 5, "Executing: GAME_PLAY_PAUSED"},
      // A resume is logged under the state it restores.
      {GameState::GAME_PLAY_UNPAUSED, 6, "Executing: GAME_PLAY_ENDED"},
      {static_cast<GameState>(7), 7, "Executing: 7"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.requested), c.value) << c.logged;
    manager.ChangeGameState(c.requested);
    world.Frames(1);
    expected.push_back(c.logged);
  }
  std::vector<std::string> executing;
  for (const engine::LogLine& line : log.lines()) {
    if (line.text.rfind("Executing: ", 0) == 0) {
      EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;
      executing.push_back(line.text);
    }
  }
  EXPECT_EQ(executing, expected);
  EXPECT_EQ(ToString(GameState::GAME_PLAY_UNPAUSED), "GAME_PLAY_UNPAUSED");
}

TEST_F(MoxManagerTest, SaveGameWritesTheCurrentRecordThroughTheToolbox) {
  spine_testing::MakeToolbox(*world);
  MoxManager& manager = AddManager();
  manager.gameplayData->currentLevelNumber = 4;
  manager.gameplayData->isGameoverSuccess = true;
  manager.SaveGame();
  // A second store opened on the same file reads what was written, not what the running world
  // holds in memory.
  engine::Preferences nextRun(world->preferences().file());
  EXPECT_EQ(nextRun.GetInt("currentLevelNumber"), 4);
  EXPECT_EQ(nextRun.GetInt("isGameoverSuccess"), 1);
}

TEST_F(MoxManagerTest, SaveGameThatFailsSaysTheProgressIsNotSavedAndWhetherItIsRetried) {
  // A copy, since Reopen below replaces the world the path was read from.
  const std::filesystem::path file = world->preferences().file();
  // A folder in the file's place leaves the next world's store in memory only.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  world.Reopen(spine_testing::FixtureAssets("empty"));
  // The rest depends on a store that can't write; without this check the messages below could
  // belong to another kind of failure.
  ASSERT_FALSE(world->preferences().persistent());
  spine_testing::MakeToolbox(*world);
  MoxManager& manager = AddManager();
  // Hides the fixture's log, so the search sees only lines logged from here on.
  engine::LogCapture log;
  manager.SaveGame();
  const auto said = std::find_if(log.lines().begin(), log.lines().end(),
                                 [](const engine::LogLine& line) { return line.text.find(".SaveGame") != std::string::npos; });
  ASSERT_NE(said, log.lines().end());
  EXPECT_EQ(said->level, engine::LogLevel::Error);
  EXPECT_NE(said->text.find("the progress is NOT saved"), std::string::npos) << said->text;
  EXPECT_NE(said->text.find("is a directory"), std::string::npos) << said->text;
  EXPECT_NE(said->text.find("kept in memory only, so nothing will be saved"), std::string::npos) << said->text;
  // The short stem matches retry, retried and retries alike.
  EXPECT_EQ(said->text.find("retr"), std::string::npos) << "nothing retries a memory-only store: " << said->text;
}

// The manager finds the toolbox by itself and puts its sound source on its own object; the source
// must stay silent until a clip is asked for.
TEST_F(MoxManagerTest, CreationTakesTheToolboxAndAddsASilentSoundSource) {
  com::bramblewick::utility::MoxTools& tools = spine_testing::MakeToolbox(*world);
  MoxManager& manager = AddManager();
  EXPECT_EQ(manager.MoxTools.get(), &tools);
  ASSERT_NE(manager.runtimeSource(), nullptr);
  EXPECT_EQ(&manager.runtimeSource()->object(), &manager.object());
  EXPECT_FALSE(manager.runtimeSource()->isPlaying());
  EXPECT_EQ(manager.EditorIconPath(), "MoxManagerIcon");
  EXPECT_EQ(manager.ExecutionOrder(), -2);
}

// The label shows the stored level plus 1. The last pair needs that sum in a type wider than 32
// bits: 2147483647 + 1 would overflow a 32-bit int.
TEST_F(MoxManagerTest, GameStartStampsTheClockAndShowsTheOneBasedLevel) {
  engine::UiLabel& label = world->CreateObject("Level Label").AddComponent<engine::UiLabel>();
  for (const auto& [level, shown] : {std::pair{0, "Level - 1"}, std::pair{9, "Level - 10"},
                                      std::pair{2147483647, "Level - 2147483648"}}) {
    SCOPED_TRACE(level);
    MoxManager& manager = AddManager();
    manager.levelText = &label;
    manager.gameplayData->currentLevelNumber = level;
    world.RunUntil(world->time().time() + 0.3f);
    manager.ChangeGameState(GameState::GAME_PLAY_STARTED);
    world.Frames(1);
    EXPECT_EQ(label.text(), shown);
    EXPECT_FLOAT_EQ(manager.gameplayData->gameStartTime, world->time().time());
    EXPECT_EQ(manager.gameplayData->currentLevelNumber, level) << "starting play advances nothing";
  }
}

TEST_F(MoxManagerTest, GameStartWithoutLevelLabelSaysWhichFieldIsMissingAndStillStarts) {
  MoxManager& manager = AddManager("Level Manager");
  manager.ChangeGameState(GameState::GAME_PLAY_STARTED);
  world.Frames(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"Level Manager\".GameStart: levelText holds no UiLabel"));
  EXPECT_EQ(manager.gameState, GameState::GAME_PLAY_STARTED);
}

// A screen: an animator whose bool "Hide" starts true.
engine::Animator& MakeScreen(engine::World& world, const char* name) {
  auto controller = engine::AnimatorController::Parse(
      R"({"parameters": [{"name": "Hide", "type": "bool", "default": true}], "states": [{"name": "Shown"}]})",
      "Screen", "screen");
  EXPECT_TRUE(controller) << controller.error();
  engine::Animator& animator = world.CreateObject(name).AddComponent<engine::Animator>();
  // After a failed parse the animator gets a null controller, because an empty result must not be
  // dereferenced; the failure is already reported above.
  animator.SetController(controller ? *controller : nullptr);
  return animator;
}

// Sets up both screens, both clips and the effect, then ends the level once per case. Success
// clears Hide on the success screen, plays the effect and moves the level on before the save, so 2
// becomes 3 in the file too; failure clears Hide on the other screen and leaves the level at 2.
TEST_F(MoxManagerTest, GameOverShowsItsScreenPlaysItsClipAdvancesOnSuccessAndSaves) {
  spine_testing::MakeToolbox(*world);
  // Clips of a second, so the source is still playing after the single frame that follows the
  // request.
  auto win = engine::AudioClip::Tone("win", {.notes = {{660, 1.0f}}});
  auto lose = engine::AudioClip::Tone("lose", {.notes = {{110, 1.0f}}});
  const struct {
    const char* name;
    bool success;
    std::int32_t levelBefore;
    std::int32_t levelAfter;
  } cases[] = {
      {"success", true, 2, 3},
      {"failure", false, 2, 2},
      // A stored level at the top of the range stays there rather than overflowing.
      {"success at the largest level", true, std::numeric_limits<std::int32_t>::max(),
       std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool success = c.success;
    MoxManager& manager = AddManager();
    engine::Animator& successScreen = MakeScreen(*world, "Success");
    engine::Animator& failureScreen = MakeScreen(*world, "Failure");
    engine::ParticleEffect& effect = world->CreateObject("Confetti").AddComponent<engine::ParticleEffect>();
    effect.Stop();
    // Taken as a baseline, so plays counted before the step don't matter and only the difference
    // is compared.
    const auto effectPlays = effect.playCount();
    manager.gameSuccessUI = &successScreen;
    manager.gameFaildUI = &failureScreen;
    manager.gameOverEffect = &effect;
    manager.gameWinAudioClip = win;
    manager.gameLoseFailAudioClip = lose;
    manager.gameplayData->currentLevelNumber = c.levelBefore;
    manager.gameplayData->isGameoverSuccess = success;
    world.RunUntil(world->time().time() + 0.4f);
    manager.ChangeGameState(GameState::GAME_PLAY_ENDED);
    world.Frames(1);

    EXPECT_FLOAT_EQ(manager.gameplayData->gameEndTime, world->time().time());
    EXPECT_EQ(manager.gameplayData->currentLevelNumber, c.levelAfter);
    EXPECT_EQ(successScreen.GetBool("Hide"), !success);
    EXPECT_EQ(failureScreen.GetBool("Hide"), success);
    EXPECT_EQ(effect.playCount(), effectPlays + (success ? 1 : 0));
    ASSERT_NE(manager.runtimeSource(), nullptr);
    EXPECT_EQ(manager.runtimeSource()->clip(), success ? win : lose);
    EXPECT_TRUE(manager.runtimeSource()->isPlaying());
    // Read from the file through a new store, which shows that the game over step saves by itself
    // after advancing.
    engine::Preferences nextRun(world->preferences().file());
    EXPECT_EQ(nextRun.GetInt("currentLevelNumber"), c.levelAfter);
    EXPECT_EQ(nextRun.GetInt("isGameoverSuccess"), success ? 1 : 0);
  }
}

// Both clips last two seconds and the second starts after about half a second, so the first is
// still playing. A play position under 0.1 s shows that the source restarted instead of carrying
// on.
TEST_F(MoxManagerTest, SoundEffectCutsOffTheOneStillPlaying) {
  MoxManager& manager = AddManager();
  auto first = engine::AudioClip::Tone("first", {.notes = {{440, 2.0f}}});
  auto second = engine::AudioClip::Tone("second", {.notes = {{880, 2.0f}}});
  manager.PlayThisSoundEffect(first);
  world.RunUntil(0.5f);
  manager.PlayThisSoundEffect(second);
  EXPECT_EQ(manager.runtimeSource()->clip(), second);
  EXPECT_TRUE(manager.runtimeSource()->isPlaying());
  EXPECT_LT(manager.runtimeSource()->time(), 0.1f);
  manager.PlayThisSoundEffect(nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "PlayThisSoundEffect: no clip given"));
}

// Looks up both types by name and expects the same entries in both. A name spelled differently in
// the registry fails here, odd spellings such as gameFaildUI included.
TEST_F(MoxManagerTest, SceneDataTableListsTheManagersFieldsAndMethods) {
  for (const char* typeName : {"MoxManager", "BootManager"}) {
    SCOPED_TRACE(typeName);
    const engine::TypeInfo* type = engine::TypeRegistry::Find(typeName);
    ASSERT_NE(type, nullptr);
    for (const char* field : {"gameOverEffect", "gameStartingUI", "gamePlayUI", "gameSuccessUI", "gameFaildUI",
                              "gameCustomUI", "levelText", "gameWinAudioClip", "gameLoseFailAudioClip",
                              "debugModeOn"}) {
      EXPECT_NE(type->FindField(field), nullptr) << field;
    }
    // Set by code only.
    EXPECT_EQ(type->FindField("MoxTools"), nullptr);
    EXPECT_EQ(type->FindField("gameplayData"), nullptr);
    for (const char* method : {"NextLevel", "ReloadLevel", "DistributeMoxManager"}) {
      EXPECT_NE(type->FindMethod(method), nullptr) << method;
    }
  }
}

}  // namespace
