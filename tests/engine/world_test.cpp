#include "engine/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

// Records every hook call as "<name>.<hook>" in one shared list.
struct Recorder : Component {
  std::vector<std::string>* calls = nullptr;
  std::string label;
  int order = 0;
  int ExecutionOrder() const override { return order; }
  void Add(const char* hook) {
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

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : dataDir_(std::filesystem::temp_directory_path() / ("ember-world-" + std::to_string(::getpid()))) {}
  ~WorldTest() override { std::filesystem::remove_all(dataDir_); }
  WorldSettings Settings() {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = dataDir_;
    return s;
  }
  std::filesystem::path dataDir_;
};

Recorder& AddRecorder(Object& o, std::vector<std::string>& calls, std::string label, int order = 0) {
  auto r = std::make_unique<Recorder>();
  r->calls = &calls;
  r->label = std::move(label);
  r->order = order;
  return static_cast<Recorder&>(o.AttachUncreated(std::move(r)));
}

TEST_F(WorldTest, BatchIsCreatedInExecutionOrderThenCreationOrder) {
  std::vector<std::string> calls;  // outlives the world, which records destroy hooks
  World world(Settings());
  std::vector<std::unique_ptr<Object>> batch;
  batch.push_back(std::make_unique<Object>(world, "a"));
  batch.push_back(std::make_unique<Object>(world, "b"));
  AddRecorder(*batch[0], calls, "late", 5);
  AddRecorder(*batch[1], calls, "early", -10);
  AddRecorder(*batch[0], calls, "plain", 0);
  world.Enter(std::move(batch), nullptr);
  world.Frame(0.02f);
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
  EXPECT_EQ(calls, std::vector<std::string>{"r.disable"});
  EXPECT_FALSE(child.activeInHierarchy());
  calls.clear();
  parent.SetActive(true);
  Ref<Object> childRef = child.ref();
  Ref<Recorder> recorderRef(&r);
  parent.Destroy();
  EXPECT_TRUE(childRef);
  world.Frame(0.02f);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(recorderRef);
  EXPECT_EQ(calls, (std::vector<std::string>{"r.enable", "r.frame", "r.after", "r.disable", "r.destroy"}));
}

struct Waiter : Component {
  std::vector<std::string> log;
  Routine WaitThenMark(float seconds) {
    log.push_back("begin");
    co_await Seconds{seconds};
    log.push_back("after " + std::to_string(world().time().frameCount()));
  }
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
  for (int i = 0; i < 4; ++i) world.Frame(0.1f);
  EXPECT_EQ(w.log, (std::vector<std::string>{"tick 2", "tick 3", "tick 4"}));
}

TEST_F(WorldTest, GameSecondsFollowTimeScale) {
  struct Case {
    float scale;
    int framesUntilResume;  // frames of 0.1 s real time
  } cases[] = {{1.0f, 5}, {0.5f, 10}, {0.0f, -1}};
  for (const Case& c : cases) {
    World world(Settings());
    Waiter& w = world.CreateObject("w").AddComponent<Waiter>();
    world.time().SetTimeScale(c.scale);
    world.Frame(0.1f);
    w.StartRoutine(w.WaitThenMark(0.5f));
    int resumedAt = -1;
    for (int i = 1; i <= 30 && resumedAt < 0; ++i) {
      world.Frame(0.1f);
      if (w.log.size() == 2) resumedAt = i;
    }
    EXPECT_EQ(resumedAt, c.framesUntilResume) << "time scale " << c.scale;
  }
}

TEST_F(WorldTest, RoutineIsDroppedWithItsHost) {
  World world(Settings());
  Object& o = world.CreateObject("w");
  Waiter& w = o.AddComponent<Waiter>();
  world.Frame(0.1f);
  w.StartRoutine(w.EveryFrame());
  world.Frame(0.1f);
  o.SetActive(false);
  o.SetActive(true);
  world.Frame(0.1f);
  world.Frame(0.1f);
  EXPECT_EQ(w.log, std::vector<std::string>{"tick 2"});
}

}  // namespace
}  // namespace engine
