/*
 * Drives a World frame by frame and checks what its components observe: hook order, routines,
 * deferred destruction, scene loading and idle components. Probe components append a string to a
 * shared list or bump a counter in each hook, and a test compares the result with the exact
 * sequence it expects. WorldTest supplies settings and registers the probe types, and SceneTest
 * adds a lazily built world that reads fixture scenes. Most tests run one warm-up frame and clear
 * the list first, so start hooks and creation noise stay out of the comparison. Lists that hooks
 * write into must outlive the world, because tearing a world down still calls hooks.
 */
#include "engine/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/log.h"
#include "engine/scene_file.h"
#include "engine/tween/tween_system.h"
#include "engine/type_registry.h"
#include "support/register_once.h"

namespace engine {
namespace {

// Records every hook call as "<name>.<hook>" in one shared list.
struct Recorder : Component {
  Recorder() = default;
  // Passing the list and label at construction makes them available before OnCreate runs. With the
  // default constructor they are assigned after AddComponent has returned, so create and enable
  // have already gone by unrecorded.
  Recorder(std::vector<std::string>* calls, std::string label) : calls(calls), label(std::move(label)) {}
  std::vector<std::string>* calls = nullptr;
  std::string label;
  int order = 0;
  int ExecutionOrder() const override { return order; }
  void Add(const char* hook) {
    // The null check matters because AddComponent runs OnCreate and OnEnable before a test can set
    // `calls`. Those two hooks are dropped then, which is why several expected lists hold no
    // create entry.
    if (calls) calls->push_back(label + "." + hook);
  }
  void OnCreate() override { Add("create"); }
  void OnEnable() override { Add("enable"); }
  void OnDisable() override { Add("disable"); }
  void OnStart() override { Add("start"); }
  void OnFrame() override { Add("frame"); }
  void OnAfterFrame() override { Add("after"); }
  void OnDestroy() override { Add("destroy"); }
};

// Declared early because the fixture constructor calls it, and defined further down, once the
// types it registers are complete.
void RegisterProbeTypes();

// Each test gets a fresh fixture. A world declared inside a test body is gone before the
// destructor here deletes its data directory.
class WorldTest : public ::testing::Test {
 protected:
  // The process id in the path keeps test processes that run at the same time out of each other's
  // data. Tests within one process reuse the path one after another.
  WorldTest() : dataDir_(std::filesystem::temp_directory_path() / ("ember-world-" + std::to_string(::getpid()))) {
    RegisterProbeTypes();
  }
  // remove_all does not treat a missing directory as an error, so a test that never wrote any data
  // passes through here too.
  ~WorldTest() override { std::filesystem::remove_all(dataDir_); }
  WorldSettings Settings() {
    WorldSettings s;
    // This fixture directory yields a build list with no scenes, so worlds made from these
    // settings hold just what the test creates.
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = dataDir_;
    return s;
  }
  std::filesystem::path dataDir_;
};

// Fills in the recorder before attaching it, and attaches it without running its create hooks.
// World::Enter runs them later, so the list, label and order must already be in place for sorting
// and for recording the create and enable calls.
Recorder& AddRecorder(Object& o, std::vector<std::string>& calls, std::string label, int order = 0) {
  auto r = std::make_unique<Recorder>();
  r->calls = &calls;
  r->label = std::move(label);
  r->order = order;
  return static_cast<Recorder&>(o.AttachUncreated(std::move(r)));
}

// Switches another object on from its per-frame hook.
struct Switcher : Component {
  Object* target = nullptr;
  void OnFrame() override {
    if (target != nullptr) target->SetActive(true);
    // Cleared after one use, so the target is switched on in a single frame and later frames show
    // its normal hooks.
    target = nullptr;
  }
};

TEST_F(WorldTest, ComponentSwitchedOnDuringAPassJoinsFromTheNextPass) {
  std::vector<std::string> calls;
  World world(Settings());
  Switcher& switcher = world.CreateObject("switcher").AddComponent<Switcher>();
  Object& hidden = world.CreateObject("hidden");  // after the switcher in callback order
  Recorder& r = hidden.AddComponent<Recorder>();
  r.calls = &calls;
  r.label = "r";
  // Uses up the start hook, which would otherwise appear among the calls compared below.
  world.Frame(0.02f);
  hidden.SetActive(false);
  // Drops the "r.disable" that the line above has just recorded.
  calls.clear();
  switcher.target = &hidden;
  // The hidden object's place comes after the switcher, so the pass has not reached it yet when it
  // is switched on, and it is still skipped. A component woken from sleep behaves differently: it
  // is called in the same pass if its place is still ahead.
  world.Frame(0.02f);  // switched on in the frame pass: no frame hook yet, the after pass sees it
  EXPECT_EQ(calls, (std::vector<std::string>{"r.enable", "r.after"}));
  calls.clear();
  world.Frame(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"r.frame", "r.after"}));
}

TEST_F(WorldTest, BatchIsCreatedInExecutionOrderThenCreationOrder) {
  std::vector<std::string> calls;  // outlives the world, which records destroy hooks
  World world(Settings());
  std::vector<std::unique_ptr<Object>> batch;
  batch.push_back(std::make_unique<Object>(world, "a"));
  batch.push_back(std::make_unique<Object>(world, "b"));
  // Attached in the order 5, -10, 0 over two objects. Sorting runs across the whole batch: "early"
  // on b precedes both components of a, and "plain" precedes "late" although it was attached after
  // it.
  AddRecorder(*batch[0], calls, "late", 5);
  AddRecorder(*batch[1], calls, "early", -10);
  AddRecorder(*batch[0], calls, "plain", 0);
  world.Enter(std::move(batch), nullptr);
  world.Frame(0.02f);
  // Create and enable come as a pair for each component before the next one begins. Start, frame
  // and after frame each run through all components before the following phase opens.
  std::vector<std::string> expected = {"early.create", "early.enable", "plain.create", "plain.enable",
                                       "late.create",  "late.enable",  "early.start",  "plain.start",
                                       "late.start",   "early.frame",  "plain.frame",  "late.frame",
                                       "early.after",  "plain.after",  "late.after"};
  EXPECT_EQ(calls, expected);
}

TEST_F(WorldTest, DeactivationDisablesAndDestroyHappensAtEndOfFrame) {
  std::vector<std::string> calls;  // outlives the world, which records destroy hooks
  World world(Settings());
  Object& parent = world.CreateObject("parent");
  Object& child = world.CreateObject("child", &parent.node());
  Recorder& r = child.AddComponent<Recorder>();
  r.calls = &calls;
  r.label = "r";
  world.Frame(0.02f);
  calls.clear();
  parent.SetActive(false);
  // The disable hook runs inside SetActive, without waiting for a frame. It reaches the child's
  // component although the child itself was never switched off, since activity follows the whole
  // parent chain.
  EXPECT_EQ(calls, std::vector<std::string>{"r.disable"});
  EXPECT_FALSE(child.activeInHierarchy());
  calls.clear();
  parent.SetActive(true);
  Ref<Object> childRef = child.ref();
  Ref<Recorder> recorderRef(&r);
  // Only schedules the removal. The coming frame still runs the frame and after hooks of the
  // child, and disable and destroy follow at its end, which is when both handles go empty.
  parent.Destroy();
  EXPECT_TRUE(childRef);
  world.Frame(0.02f);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(recorderRef);
  // "r.enable" comes from SetActive(true) before the frame. There is no "r.start", because a
  // component starts once and this one did so in the first frame.
  EXPECT_EQ(calls, (std::vector<std::string>{"r.enable", "r.frame", "r.after", "r.disable", "r.destroy"}));
}

struct Waiter : Component {
  std::vector<std::string> log;
  // Logs once before and once after the wait, so a log size of 1 means waiting and 2 means
  // resumed.
  Routine WaitThenMark(float seconds) {
    log.push_back("begin");
    co_await Seconds{seconds};
    log.push_back("after " + std::to_string(world().time().frameCount()));
  }
  // Waits before it logs, so starting it leaves the log empty and the first tick carries the
  // number of the frame after the start.
  Routine EveryFrame() {
    for (int i = 0; i < 3; ++i) {
      co_await NextFrame{};
      log.push_back("tick " + std::to_string(world().time().frameCount()));
    }
  }
};

TEST_F(WorldTest, RoutinesRunToFirstWaitAndResumeOnLaterFrames) {
  World world(Settings());
  Waiter& w = world.CreateObject("w").AddComponent<Waiter>();
  world.Frame(0.1f);  // frame 1
  w.StartRoutine(w.EveryFrame());
  EXPECT_TRUE(w.log.empty());
  // Frames 2 to 5. The three ticks use up frames 2 to 4, and the fourth frame shows that a
  // finished routine adds nothing.
  for (int i = 0; i < 4; ++i) world.Frame(0.1f);
  EXPECT_EQ(w.log, (std::vector<std::string>{"tick 2", "tick 3", "tick 4"}));
}

// The wait is 0.5 game seconds. At scale 1 each frame adds 0.1, so it ends after 5 frames; at
// scale 0.5 each adds 0.05, giving 10; at scale 0 game time stands still and it never ends.
TEST_F(WorldTest, GameSecondsFollowTimeScale) {
  struct Case {
    float scale;
    int framesUntilResume;  // frames of 0.1 s real time
  } cases[] = {{1.0f, 5}, {0.5f, 10}, {0.0f, -1}};
  for (const Case& c : cases) {
    // A world per case, so that no clock, time scale or waiting routine carries over.
    World world(Settings());
    Waiter& w = world.CreateObject("w").AddComponent<Waiter>();
    world.time().SetTimeScale(c.scale);
    world.Frame(0.1f);
    w.StartRoutine(w.WaitThenMark(0.5f));
    // Stays at -1 if 30 frames pass without a resume, which is the expected result for time scale
    // 0.
    int resumedAt = -1;
    for (int i = 1; i <= 30 && resumedAt < 0; ++i) {
      world.Frame(0.1f);
      if (w.log.size() == 2) resumedAt = i;
    }
    EXPECT_EQ(resumedAt, c.framesUntilResume) << "time scale " << c.scale;
  }
}

TEST_F(WorldTest, StartingARoutineRunsItToItsFirstWaitInsideTheCall) {
  World world(Settings());
  Object& o = world.CreateObject("w");
  Waiter& w = o.AddComponent<Waiter>();
  // Calling the coroutine only creates it, suspended before its first statement. StartRoutine
  // takes it by move and runs it up to the first co_await.
  Routine made = w.WaitThenMark(0.5f);
  EXPECT_TRUE(w.log.empty());  // made, not started
  w.StartRoutine(std::move(made));
  EXPECT_EQ(w.log, std::vector<std::string>{"begin"});

  // Deactivation discards the waiting routine, so switching the object back on below does not
  // revive it.
  o.SetActive(false);
  LogCapture log;
  w.StartRoutine(w.WaitThenMark(0.5f));
  EXPECT_EQ(w.log, std::vector<std::string>{"begin"});  // an inactive host runs nothing
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "a routine of \"w\" was started while its object is inactive"));
  o.SetActive(true);
  // Ten frames of 0.1 s make 1 s, twice the wait of 0.5 s, so a routine that had survived would
  // have added its "after" entry by now.
  for (int i = 0; i < 10; ++i) world.Frame(0.1f);
  EXPECT_EQ(w.log, std::vector<std::string>{"begin"});  // the first one went with the deactivation
}

// Every phase of one frame leaves a mark; the list is the frame order components rely on.
std::vector<std::string>* phaseCalls = nullptr;

// Marks nearly every phase it can observe. Frame 1 sets up work that reports back in frame 2, and
// frame 2 ends with the probe destroying its object, so one frame shows the whole order from pause
// to destroy.
struct PhaseProbe : Component {
  // Writes through the shared pointer without a null check, so `phaseCalls` must be set before a
  // probe enters a world and stay set until that world is gone.
  void Add(const char* what) { phaseCalls->push_back(what); }
  void Mark() { Add("animation event"); }
  Routine ResumeNextFrame() {
    co_await NextFrame{};
    Add("routine");
  }
  void OnStart() override { Add("start"); }
  void OnApplicationPause(bool) override { Add("pause"); }
  void OnPhysicsStep() override { Add("physics step"); }
  void OnFrame() override {
    Add("frame");
    // Only frame 1 starts the routine and the tween. Repeating this in frame 2 would queue work
    // for an object that is about to leave.
    if (world().time().frameCount() != 1) return;
    // Each of these reports in the next frame.
    StartRoutine(ResumeNextFrame());
    // At 0.02 s per frame the tween of 0.03 s is unfinished after frame 1 and completes in frame
    // 2, at 0.04 s.
    world().tweens().MoveTo(node(), {1, 0, 0}, 0.03f, Ease::Linear, [] { phaseCalls->push_back("tween completion"); });
  }
  void OnAfterFrame() override {
    Add("after frame");
    // Destroy is called in the after-frame phase, yet "render" is recorded before "disable" and
    // "destroy", which shows that removal comes after drawing.
    if (world().time().frameCount() == 2) object().Destroy();
  }
  void OnDisable() override { Add("disable"); }
  void OnDestroy() override { Add("destroy"); }
  // Makes Mark callable by name, which is how the animation event in the controller's JSON reaches
  // it.
  static void Describe(TypeBuilder<PhaseProbe>& t) { t.Method<&PhaseProbe::Mark>("Mark"); }
};
// Created between two frames, so its start falls into the second one. That places the start phase
// between the pause notification and the physics step.
struct StartProbe : Component {
  void OnStart() override { phaseCalls->push_back("start of a later component"); }
};

struct RecordingRenderer : FrameRenderer {
  void Render(World&) override { phaseCalls->push_back("render"); }
};

TEST_F(WorldTest, FrameRunsItsPhasesInTheDocumentedOrder) {
  std::vector<std::string> calls;
  phaseCalls = &calls;
  {
    World world(Settings());
    RecordingRenderer renderer;
    world.SetRenderer(&renderer);
    Object& o = world.CreateObject("probe");
    o.AddComponent<PhaseProbe>();
    // 0.04 s long with its event at 0.03 s: the second frame (0.02 s each) reaches it.
    auto controller = AnimatorController::Parse(
        R"({"states": [{"name": "S", "clip": {"length": 0.04, "events": [{"normalizedTime": 0.75, "method": "Mark"}]}}]})",
        "Phases", "Phases");
    ASSERT_TRUE(controller) << controller.error();
    o.AddComponent<Animator>().SetController(*controller);
    world.Frame(0.02f);
    // Added after frame 1 because the probe has already started by then, and frame 2 needs a
    // component whose start is still due.
    world.CreateObject("later").AddComponent<StartProbe>();
    // The pause is not delivered inside this call: the list is cleared on the next line, and
    // "pause" still shows up as the first entry of the following frame.
    world.ReportApplicationPause(true);
    calls.clear();
    world.Frame(0.02f);
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "start of a later component", "physics step", "frame",
                                               "routine", "tween completion", "animation event", "after frame",
                                               "render", "disable", "destroy"}));
    // Locals are destroyed in reverse order, so the renderer dies before the world. Taking it out
    // first keeps the world from holding a pointer to a dead object.
    world.SetRenderer(nullptr);
  }
  phaseCalls = nullptr;
}

// Hooks of what is being destroyed may make more below it; that goes too, with its hooks,
// and nothing freed stays pointed at (ASan would see it).
struct Spawner : Recorder {
  bool addOnDisable = false;
  bool spawnOnDestroy = false;
  // The base hook runs first so that "s.disable" is recorded before anything the new component
  // reports. The same order is kept in OnDestroy.
  void OnDisable() override {
    Recorder::OnDisable();
    if (!addOnDisable) return;
    // The new component is a plain Recorder, not a Spawner, so its own disable hook adds nothing
    // and the chain ends there.
    object().AddComponent<Recorder>(calls, "added");
  }
  void OnDestroy() override {
    Recorder::OnDestroy();
    if (!spawnOnDestroy) return;
    world().CreateObject("spawned", &node()).AddComponent<Recorder>(calls, "spawned");
  }
};

// In the first case the component added during s.disable is created and enabled at once, then
// s.destroy runs, then the newcomer gets its own disable and destroy. In the second the child
// appears only after s.destroy and goes through the same four hooks. Neither gets a start or frame
// call.
TEST_F(WorldTest, WhatDestroyHooksMakeOnALeavingObjectLeavesWithIt) {
  struct Case {
    const char* what;
    bool addOnDisable;
    bool spawnOnDestroy;
    std::vector<std::string> calls;
  } cases[] = {
      {"component added in OnDisable", true, false,
       {"s.frame", "s.after", "s.disable", "added.create", "added.enable", "s.destroy", "added.disable",
        "added.destroy"}},
      {"child made in OnDestroy", false, true,
       {"s.frame", "s.after", "s.disable", "s.destroy", "spawned.create", "spawned.enable", "spawned.disable",
        "spawned.destroy"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    World world(Settings());
    Object& o = world.CreateObject("o");
    Spawner& s = o.AddComponent<Spawner>();
    s.calls = &calls;
    s.label = "s";
    s.addOnDisable = c.addOnDisable;
    s.spawnOnDestroy = c.spawnOnDestroy;
    world.Frame(0.02f);
    calls.clear();
    Ref<Spawner> spawner(&s);
    o.Destroy();
    world.Frame(0.02f);
    EXPECT_FALSE(spawner) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    // Looks for survivors among the objects. The extra frame below looks for survivors in the hook
    // passes, where a leftover entry would record a call.
    EXPECT_TRUE(world.objects().empty()) << c.what;
    calls.clear();
    world.Frame(0.02f);
    EXPECT_TRUE(calls.empty()) << c.what;
  }
}

// Here the world's destructor does the work instead of a frame. Both original components are
// disabled, then both destroyed, and their destroy hooks create "spawned" and "root". A further
// round then takes each of those through disable and destroy.
TEST_F(WorldTest, TeardownDestroysWhatDestroyHooksMake) {
  std::vector<std::string> calls;
  {
    World world(Settings());
    Spawner& s = world.CreateObject("o").AddComponent<Spawner>();
    s.calls = &calls;
    s.label = "s";
    s.spawnOnDestroy = true;
    // A root made by a destroy hook: not below anything that leaves.
    struct RootSpawner : Recorder {
      void OnDestroy() override {
        Recorder::OnDestroy();
        world().CreateObject("root").AddComponent<Recorder>(calls, "root");
      }
    };
    RootSpawner& root = world.CreateObject("p").AddComponent<RootSpawner>();
    root.calls = &calls;
    root.label = "p";
    world.Frame(0.02f);
    // The world is destroyed at the closing brace below, so the list afterwards holds teardown
    // calls alone.
    calls.clear();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"s.disable", "p.disable", "s.destroy", "spawned.create",
                                             "spawned.enable", "p.destroy", "root.create", "root.enable",
                                             "spawned.disable", "spawned.destroy", "root.disable", "root.destroy"}));
}

// The routine writes into a log that outlives its host, so a resume after the host went
// would show (and ASan would catch a frame resumed after it was freed).
struct Ticker : Component {
  std::vector<std::string>* log = nullptr;
  Routine EveryFrame() {
    // Five ticks would last from frame 2 to frame 6, past the last frame the test runs. A log that
    // ends early therefore means the routine was dropped, not that it finished.
    for (int i = 0; i < 5; ++i) {
      co_await NextFrame{};
      log->push_back("tick " + std::to_string(world().time().frameCount()));
    }
  }
};

TEST_F(WorldTest, RoutineIsDroppedWithItsHost) {
  struct Case {
    const char* what;
    // Captureless lambdas convert to this plain function pointer, so each case carries its own way
    // of stopping the host.
    void (*stop)(Object& host, Object& parent, Ticker& ticker);
    std::vector<std::string> ticks;
  } cases[] = {
      {"host object switched off and on",
       [](Object& host, Object&, Ticker&) {
         host.SetActive(false);
         host.SetActive(true);
       },
       {"tick 2"}},
      {"parent switched off", [](Object&, Object& parent, Ticker&) { parent.SetActive(false); }, {"tick 2"}},
      // Destroyed hosts go at the end of the frame, so the routine still has that frame.
      {"host object destroyed", [](Object& host, Object&, Ticker&) { host.Destroy(); }, {"tick 2", "tick 3"}},
      {"host component destroyed", [](Object&, Object&, Ticker& ticker) { ticker.Destroy(); }, {"tick 2", "tick 3"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    World world(Settings());
    Object& parent = world.CreateObject("parent");
    Object& host = world.CreateObject("host", &parent.node());
    Ticker& ticker = host.AddComponent<Ticker>();
    ticker.log = &log;
    world.Frame(0.1f);  // frame 1
    ticker.StartRoutine(ticker.EveryFrame());
    world.Frame(0.1f);  // frame 2: the first tick
    c.stop(host, parent, ticker);
    world.Frame(0.1f);
    world.Frame(0.1f);
    world.Frame(0.1f);
    EXPECT_EQ(log, c.ticks) << c.what;
  }
}

// The second batch is merged into the running order instead of being appended. By order value:
// b-early (-2), then a-zero and b-zero (both 0, the earlier created first), then a-late (3).
TEST_F(WorldTest, LaterComponentsJoinTheOrderByExecutionOrderThenCreation) {
  std::vector<std::string> calls;
  World world(Settings());
  auto enter = [&](const char* name, std::vector<std::pair<const char*, int>> recorders) {
    std::vector<std::unique_ptr<Object>> batch;
    batch.push_back(std::make_unique<Object>(world, name));
    for (auto [label, order] : recorders) AddRecorder(*batch[0], calls, label, order);
    world.Enter(std::move(batch), nullptr);
  };
  enter("a", {{"a-late", 3}, {"a-zero", 0}});
  world.Frame(0.02f);
  enter("b", {{"b-zero", 0}, {"b-early", -2}});
  calls.clear();
  world.Frame(0.02f);
  std::vector<std::string> frames;
  // Creation and start hooks of the second batch may be in the list too; the frame calls alone
  // show the merged order.
  for (const std::string& call : calls) {
    if (call.ends_with(".frame")) frames.push_back(call);
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"b-early.frame", "a-zero.frame", "b-zero.frame", "a-late.frame"}));
}

// The object destroys itself in the middle of the frame pass. The second component on it still
// gets its frame and after hooks, and removal then disables both components before destroying
// either.
TEST_F(WorldTest, DestroyWaitsForTheEndOfTheFrame) {
  struct SelfDestroyer : Recorder {
    void OnFrame() override {
      Recorder::OnFrame();
      object().Destroy();
    }
  };
  std::vector<std::string> calls;
  World world(Settings());
  Object& o = world.CreateObject("o");
  auto& d = o.AddComponent<SelfDestroyer>();
  d.calls = &calls;
  d.label = "d";
  Recorder& other = o.AddComponent<Recorder>();
  other.calls = &calls;
  other.label = "other";
  Ref<Object> ref = o.ref();
  calls.clear();
  world.Frame(0.02f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(calls, (std::vector<std::string>{"d.start", "other.start", "d.frame", "other.frame", "d.after",
                                             "other.after", "d.disable", "other.disable", "d.destroy",
                                             "other.destroy"}));
  calls.clear();
  world.Frame(0.02f);
  EXPECT_TRUE(calls.empty());
}

TEST_F(WorldTest, HandlesGoEmptyWhenTheirTargetIsDestroyed) {
  World world(Settings());
  Object& o = world.CreateObject("o");
  Object& child = world.CreateObject("child", &o.node());
  Recorder& kept = o.AddComponent<Recorder>();
  Recorder& dropped = o.AddComponent<Recorder>();
  Ref<Object> objectRef = o.ref();
  Ref<Object> childRef = child.ref();
  Ref<Recorder> keptRef(&kept);
  Ref<Component> droppedRef(&dropped);
  // Removes one component and leaves its object. The other Recorder of the same type must survive,
  // which the handle and the count of 1 confirm below.
  dropped.Destroy();
  EXPECT_TRUE(droppedRef);  // until the end of the frame
  world.Frame(0.02f);
  EXPECT_FALSE(droppedRef);
  EXPECT_EQ(droppedRef, nullptr);
  // Tells a handle whose target has gone from one that was never set; both compare equal to
  // nullptr.
  EXPECT_TRUE(droppedRef.WasSet());
  EXPECT_EQ(keptRef.get(), &kept);
  EXPECT_EQ(o.GetComponents<Recorder>().size(), 1u);
  // Destroying the parent takes the child along, so all the remaining handles empty together.
  o.Destroy();
  world.Frame(0.02f);
  EXPECT_FALSE(objectRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(keptRef);
  EXPECT_EQ(RefCast<Recorder>(droppedRef), nullptr);
}

TEST_F(WorldTest, LoadsFromAnEmptyBuildSaySoAndWhatItLists) {
  World world(Settings());
  LogCapture log;
  EXPECT_FALSE(world.LoadScene("Menu"));
  EXPECT_FALSE(world.LoadScene(0));
  // Exactly one line per refused load. The assert also guards the two indexed reads that follow.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].text,
            "LoadScene: scene \"Menu\" is not in the build list (it lists none); the current scene stays");
  EXPECT_EQ(log.lines()[1].text, "LoadScene: build index 0 is not in the build (it lists no scene); the current scene stays");
}

// ---- Scenes (fixture: tests/fixtures/scenes) ----

// Scene files make these by type name, so they write into one shared list.
std::vector<std::string>* sceneCalls = nullptr;

// Shared base for the probes that scene files create. It is not registered itself; the three types
// below it are, and they differ in execution order: -5, 0 by default, and 5.
struct HookRecorder : Component {
  std::string label;
  void Add(const char* hook) {
    // The pointer is set only while a SceneTest exists, so these probes stay silent in other
    // tests.
    if (sceneCalls) sceneCalls->push_back(label + "." + hook);
  }
  void OnCreate() override { Add("create"); }
  void OnEnable() override { Add("enable"); }
  void OnDisable() override { Add("disable"); }
  void OnStart() override { Add("start"); }
  void OnDestroy() override { Add("destroy"); }
};
struct HookPlain : HookRecorder {
  // Lets scene data fill in the label. It is set before OnCreate runs, as the expected
  // "table-early.create" shows.
  static void Describe(TypeBuilder<HookPlain>& t) { t.Field<&HookRecorder::label>("label"); }
};
struct HookEarly : HookRecorder {
  int ExecutionOrder() const override { return -5; }
  static void Describe(TypeBuilder<HookEarly>& t) { t.Field<&HookRecorder::label>("label"); }
};
struct HookLate : HookRecorder {
  int ExecutionOrder() const override { return 5; }
  static void Describe(TypeBuilder<HookLate>& t) { t.Field<&HookRecorder::label>("label"); }
};
// What every start-up hook call saw: the world, and how many objects it had then.
std::vector<std::pair<const World*, std::size_t>> startupCalls;
// Once registered, this runs for later worlds that are started in the same process as well, so a
// test must clear `startupCalls` before counting.
void RecordStartup(World& world) { startupCalls.emplace_back(&world, world.objects().size()); }

class SceneTest : public WorldTest {
 protected:
  SceneTest() { sceneCalls = &calls_; }
  ~SceneTest() override {
    // Must come before the pointer is cleared and while `calls_` is still alive. Otherwise the
    // hooks run by the world's teardown would find no list.
    world_.reset();  // its destroy hooks still record
    sceneCalls = nullptr;
  }
  World& world() {
    // Built on first use. Its listener adds a "loaded" entry to the same list as the hooks, which
    // lets tests check where the notification falls among them.
    if (!world_) {
      WorldSettings s = Settings();
      s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/scenes";
      world_ = std::make_unique<World>(s);
      world_->AddSceneLoadedListener([this](const SceneInfo& scene) {
        calls_.push_back("loaded " + scene.name + " " + std::to_string(scene.buildIndex) +
                         (scene.mode == LoadSceneMode::Additive ? " additive" : ""));
      });
    }
    return *world_;
  }
  std::vector<std::string> calls_;
  std::unique_ptr<World> world_;
};

TEST_F(SceneTest, BuildListAndStartLoadTheFirstSceneInExecutionOrder) {
  World& w = world();
  // The count covers listed scenes, not loadable ones: "Broken" and "Missing" are included
  // although loading either of them fails.
  EXPECT_EQ(w.sceneCount(), 4);
  EXPECT_EQ(w.buildScenes(), (std::vector<std::string>{"First", "Second", "Broken", "Missing"}));
  // No scene has been loaded yet, and -1 stands for that.
  EXPECT_EQ(w.activeScene().buildIndex, -1);
  w.Start();
  EXPECT_EQ(calls_, (std::vector<std::string>{"table-early.create", "table-early.enable", "table-plain.create",
                                              "table-plain.enable", "lamp-late.create", "lamp-late.enable",
                                              "loaded First 0"}));
  EXPECT_EQ(w.activeScene().name, "First");
  EXPECT_EQ(w.activeScene().buildIndex, 0);
  w.Start();  // once only
  // Six hook calls plus one notification; a second load would have added more.
  EXPECT_EQ(calls_.size(), 7u);
}

TEST_F(SceneTest, StartupHooksRunOnceBeforeTheFirstScene) {
  // The hook outlives the test, so the static flag prevents a second registration when the test is
  // repeated within one process. Two registrations would record two calls and break the count of
  // 1.
  static bool registered = false;
  if (!registered) World::RegisterStartupHook(&RecordStartup);
  registered = true;
  startupCalls.clear();
  World& w = world();
  w.Start();
  w.Start();
  w.Frame(0.02f);
  ASSERT_EQ(startupCalls.size(), 1u);
  EXPECT_EQ(startupCalls[0].first, &w);
  EXPECT_EQ(startupCalls[0].second, 0u);  // the scene was not there yet
  EXPECT_EQ(w.objects().size(), 2u);
}

TEST_F(SceneTest, SingleLoadAtTheEndOfTheFrameKeepsKeptAliveObjects) {
  World& w = world();
  w.Start();
  Object& keeper = w.CreateObject("Keeper");
  keeper.AddComponent<HookPlain>().label = "keeper";
  Object& keeperChild = w.CreateObject("KeeperChild", &keeper.node());
  keeperChild.KeepAlive();  // keeps the whole tree of its root
  Ref<Object> lamp = w.FindObject("Lamp")->ref();
  w.Frame(0.02f);
  calls_.clear();
  // Registered after the fixture's listener and called after it, hence "chair live" at the very
  // end. It finds the chair already enabled, so listeners can rely on the new scene's objects.
  int listener = w.AddSceneLoadedListener([&](const SceneInfo&) {
    Object* chair = w.FindObject("Chair");
    calls_.push_back(std::string("chair ") + (chair && chair->GetComponent<HookPlain>()->isActiveAndEnabled() ? "live" : "missing"));
  });
  EXPECT_TRUE(w.LoadScene("Second"));
  EXPECT_TRUE(lamp);  // nothing happens before the end of the frame
  EXPECT_EQ(w.activeScene().name, "First");
  w.Frame(0.02f);
  // The old scene is disabled as a whole, then destroyed as a whole, and only then is the new one
  // created. No keeper hook appears, so kept objects are not even switched off and on.
  EXPECT_EQ(calls_, (std::vector<std::string>{"table-early.disable", "table-plain.disable", "lamp-late.disable",
                                              "table-early.destroy", "table-plain.destroy", "lamp-late.destroy",
                                              "chair.create", "chair.enable", "loaded Second 1", "chair live"}));
  w.RemoveSceneLoadedListener(listener);
  EXPECT_FALSE(lamp);
  EXPECT_EQ(w.FindObject("Keeper"), &keeper);
  EXPECT_EQ(keeper.node().childCount(), 1);
  EXPECT_EQ(w.activeScene().name, "Second");
  EXPECT_EQ(w.activeScene().buildIndex, 1);
  // Keeper, KeeperChild and Chair.
  EXPECT_EQ(w.objects().size(), 3u);
}

TEST_F(SceneTest, AdditiveLoadByIndexKeepsTheSceneAndTheActiveScene) {
  World& w = world();
  w.Start();
  w.Frame(0.02f);
  calls_.clear();
  // Index 1 is "Second" in the build list. An additive load causes no disable or destroy calls and
  // does not change which scene is active.
  EXPECT_TRUE(w.LoadScene(1, LoadSceneMode::Additive));
  w.Frame(0.02f);
  EXPECT_EQ(calls_, (std::vector<std::string>{"chair.create", "chair.enable", "loaded Second 1 additive"}));
  EXPECT_EQ(w.activeScene().name, "First");
  EXPECT_NE(w.FindObject("Lamp"), nullptr);
  EXPECT_NE(w.FindObject("Chair"), nullptr);
}

// Two kinds of failure. A name or index outside the build list is refused by the call itself.
// "Broken" and "Missing" are listed, so the call accepts them and the error comes when the file is
// read at the end of the frame.
TEST_F(SceneTest, LoadsThatCannotHappenLeaveTheCurrentScene) {
  struct Case {
    const char* what;
    bool (*load)(World&);
    bool accepted;
    const char* error;
  } cases[] = {
      {"unknown name", [](World& w) { return w.LoadScene("Nowhere"); }, false,
       "LoadScene: scene \"Nowhere\" is not in the build list (First, Second, Broken, Missing); the current scene "
       "stays"},
      {"index past the end", [](World& w) { return w.LoadScene(4); }, false,
       "LoadScene: build index 4 is not in the build (0 to 3); the current scene stays"},
      {"negative index", [](World& w) { return w.LoadScene(-1, LoadSceneMode::Additive); }, false,
       "LoadScene: build index -1 is not in the build (0 to 3); the current scene stays"},
      {"malformed file", [](World& w) { return w.LoadScene("Broken"); }, true,
       "LoadScene: scenes/Broken.json: malformed JSON at line 3, column 1"},
      {"no file", [](World& w) { return w.LoadScene(3); }, true,
       "LoadScene: scenes/Missing.json: cannot open the file; the current scene stays"},
  };
  World& w = world();
  w.Start();
  w.Frame(0.02f);
  Ref<Object> lamp = w.FindObject("Lamp")->ref();
  for (const Case& c : cases) {
    calls_.clear();
    LogCapture log;
    EXPECT_EQ(c.load(w), c.accepted) << c.what;
    w.Frame(0.02f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.error)) << c.what;
    // An empty list also shows that the file is read before the current scene is touched;
    // otherwise disable and destroy calls would be here.
    EXPECT_EQ(calls_, std::vector<std::string>{}) << c.what;  // no hook, no notification
    EXPECT_EQ(w.activeScene().name, "First") << c.what;
    EXPECT_TRUE(lamp) << c.what;
    // Only an accepted load that fails later leaves its text in lastSceneError. A refused one has
    // already reported through the return value and the log.
    EXPECT_EQ(w.lastSceneError().empty(), !c.accepted) << c.what;
  }
}

// ---- Hook lists and idle components ----

struct NoHooks : Component {};

// Counts its per-frame calls and goes idle when told to; `wakes` is woken from its own frame.
struct Idler : Component {
  explicit Idler(int order = 0) : order(order) {}
  int order;
  int frames = 0;
  bool sleepNow = false;
  Idler* wakes = nullptr;
  int ExecutionOrder() const override { return order; }
  void OnFrame() override {
    ++frames;
    // Waking another component happens inside the frame pass, so whether it still runs in that
    // pass depends on its place in the order relative to this one.
    if (wakes != nullptr) wakes->WakeUp();
    if (sleepNow) {
      // Reset before sleeping, so that after a wake the component keeps running instead of going
      // idle again in its next frame.
      sleepNow = false;
      Sleep();
    }
  }
  void WakeUp() { Wake(); }
};

TEST_F(WorldTest, HookListsHoldOnlyClassesThatOverrideTheHook) {
  std::vector<std::string> calls;  // outlives the world
  World world(Settings());
  // Fifty components without hooks must not lengthen any pass: the sizes below count the single
  // Recorder alone. Recorder has no OnPhysicsStep, so that list stays empty.
  for (int i = 0; i < 50; ++i) world.CreateObject("plain").AddComponent<NoHooks>();
  world.CreateObject("recorded").AddComponent<Recorder>(&calls, "r");
  world.Frame(0.02f);
  world.Frame(0.02f);
  EXPECT_EQ(world.hookListSize(World::FRAME_HOOK), 1u);
  EXPECT_EQ(world.hookListSize(World::AFTER_FRAME_HOOK), 1u);
  EXPECT_EQ(world.hookListSize(World::PHYSICS_STEP_HOOK), 0u);
  // A class seen without the hook never enters again.
  world.CreateObject("later").AddComponent<NoHooks>();
  world.Frame(0.02f);
  EXPECT_EQ(world.hookListSize(World::FRAME_HOOK), 1u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "r.frame"), 3);
}

// Overrides its hooks and calls the base versions from them, as a subclass often does.
struct CallsItsBase : Component {
  // One counter per hook. The base version is called before the count in two hooks and after it in
  // the third, so both placements are covered.
  int frames = 0;
  int afterFrames = 0;
  int steps = 0;
  void OnFrame() override {
    Component::OnFrame();
    ++frames;
  }
  void OnAfterFrame() override {
    ++afterFrames;
    Component::OnAfterFrame();
  }
  void OnPhysicsStep() override {
    Component::OnPhysicsStep();
    ++steps;
  }
};

// The probe types that scene data names or whose hooks are looked up, registered by the
// fixture before each test.
void RegisterProbeTypes() {
  // The fixture constructor comes here before each test, so a registration has to tolerate being
  // asked for repeatedly within one process.
  test_support::RegisterOnce<PhaseProbe>("PhaseProbe");
  test_support::RegisterOnce<HookPlain>("HookPlain");
  test_support::RegisterOnce<HookEarly>("HookEarly");
  test_support::RegisterOnce<HookLate>("HookLate");
  test_support::RegisterOnce<CallsItsBase>("CallsItsBase");
}

TEST_F(WorldTest, ComponentCallingItsBaseHookKeepsReceivingItInEveryWorld) {
  World first(Settings());
  CallsItsBase& early = first.CreateObject("early").AddComponent<CallsItsBase>();
  // Ten frames here and five below give `early` 15 calls of each hook and `later` 5. The 15
  // physics steps mean one step per frame of 0.02 s.
  for (int i = 0; i < 10; ++i) first.Frame(0.02f);
  CallsItsBase& later = first.CreateObject("later").AddComponent<CallsItsBase>();
  for (int i = 0; i < 5; ++i) first.Frame(0.02f);
  // Each starts in the frame after it was made and gets that frame's hooks and every later one's.
  EXPECT_EQ(early.frames, 15);
  EXPECT_EQ(early.afterFrames, 15);
  EXPECT_EQ(early.steps, 15);
  EXPECT_EQ(later.frames, 5);
  EXPECT_EQ(later.afterFrames, 5);

  // A second world, and one made from a scene file's type name, are not affected either.
  World second(Settings());
  CallsItsBase& other = second.CreateObject("other").AddComponent<CallsItsBase>();
  // Builds the component by its registered type name instead of through AddComponent, then enters
  // the result like any other batch. Both ways of creating it must end up in the frame hook list,
  // hence the size of 2.
  Result<BuiltObjects> built = BuildObjectsFromText(second, R"({"objects": [{"components": [{"type": "CallsItsBase"}]}]})",
                                            "scenes/Base.json");
  ASSERT_EQ(built.error(), "");
  auto* fromData = second.Enter(std::move(built).value(), nullptr)->GetComponent<CallsItsBase>();
  for (int i = 0; i < 3; ++i) second.Frame(0.02f);
  EXPECT_EQ(other.frames, 3);
  EXPECT_EQ(fromData->frames, 3);
  EXPECT_EQ(second.hookListSize(World::FRAME_HOOK), 2u);
}

struct WakeCase {
  const char* name;
  int wakerOrder;  // the waker runs before the sleeper (-1) or after it (1)
  // 1 if the sleeper is still called in the frame that wakes it, 0 if it has to wait for the next
  // one.
  int sleeperFramesAfterTheWakingFrame;
};

class WorldWakeTest : public WorldTest, public ::testing::WithParamInterface<WakeCase> {};

// An idle component is out of the pass; woken by a component the pass calls before it, it is
// called in that same pass, as it would have been had it never slept; woken after its place,
// it waits for the next frame.
TEST_P(WorldWakeTest, WokenComponentIsCalledWhereItWouldHaveBeen) {
  World world(Settings());
  Idler& sleeper = world.CreateObject("sleeper").AddComponent<Idler>();
  // The sleeper goes idle from inside its first OnFrame, so that call still counts. The second
  // frame below passes it by and the count stays at 1.
  sleeper.sleepNow = true;
  world.Frame(0.02f);
  world.Frame(0.02f);
  EXPECT_EQ(sleeper.frames, 1);
  EXPECT_TRUE(sleeper.isAsleep());
  EXPECT_EQ(world.hookListSize(World::FRAME_HOOK), 0u);
  Idler& waker = world.CreateObject("waker").AddComponent<Idler>(GetParam().wakerOrder);
  world.Frame(0.02f);  // the waker starts; its first frame comes next
  EXPECT_EQ(sleeper.frames, 1);
  waker.wakes = &sleeper;
  world.Frame(0.02f);
  // With the waker at -1 the sleeper's place is still ahead, so its count goes from 1 to 2. With
  // the waker at 1 the place has passed and the count stays at 1.
  EXPECT_EQ(sleeper.frames, 1 + GetParam().sleeperFramesAfterTheWakingFrame);
  // Nobody wakes the sleeper from here on. One more call in the next frame, to 3 or 2, shows that
  // a single wake is enough to keep it in the pass.
  waker.wakes = nullptr;
  world.Frame(0.02f);
  EXPECT_EQ(sleeper.frames, 2 + GetParam().sleeperFramesAfterTheWakingFrame);
}

INSTANTIATE_TEST_SUITE_P(Order, WorldWakeTest,
                         ::testing::Values(WakeCase{"WokenBeforeItsPlace", -1, 1}, WakeCase{"WokenAfterItsPlace", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, AnIdleComponentStillSwitchesOffAndOnAndWakesWhereItLeft) {
  World world(Settings());
  Object& o = world.CreateObject("o");
  Idler& idler = o.AddComponent<Idler>();
  idler.sleepNow = true;
  world.Frame(0.02f);
  // Being asleep and being switched off are separate states: enabling the object again leaves the
  // component idle until Wake is called.
  o.SetActive(false);
  o.SetActive(true);
  world.Frame(0.02f);
  EXPECT_EQ(idler.frames, 1) << "switching on does not wake it";
  idler.WakeUp();
  world.Frame(0.02f);
  EXPECT_EQ(idler.frames, 2);
}

}  // namespace
}  // namespace engine
