/*
 * Drives a SceneManager and an Animator that share one kept-alive object through requests, fades
 * and scene loads, and checks the order of these steps. A request first sets FadeIn and leaves the
 * scene running; FadeOutComplete then loads the pending target, and the finished load sets
 * FadeOut. Two tests play the game's own fade controller, where the end of the covering clip
 * brings on the load; the trigger probe serves the tests that stop between the steps. Open has to
 * run before loader or fade is used.
 */
#include "utility/scene_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/asset_cache.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "framework/mox_manager.h"
#include "framework/spine_test_world.h"

namespace com::bramblewick::utility {
namespace {

using spine_testing::FixtureAssets;
using spine_testing::SpineWorld;

// Shows which trigger was set last: "In" after FadeIn, "Out" after FadeOut. No clips, no
// events, so nothing but the test calls FadeOutComplete.
constexpr const char* TRIGGER_PROBE = R"({
  "parameters": [{"name": "FadeIn", "type": "trigger"}, {"name": "FadeOut", "type": "trigger"}],
  "states": [
    {"name": "Idle", "transitions": [{"to": "In", "conditions": [{"parameter": "FadeIn"}]},
                                     {"to": "Out", "conditions": [{"parameter": "FadeOut"}]}]},
    {"name": "In", "transitions": [{"to": "Out", "conditions": [{"parameter": "FadeOut"}]},
                                   {"to": "In", "conditions": [{"parameter": "FadeIn"}]}]},
    {"name": "Out", "transitions": [{"to": "In", "conditions": [{"parameter": "FadeIn"}]},
                                    {"to": "Out", "conditions": [{"parameter": "FadeOut"}]}]}
  ]
})";

std::shared_ptr<const engine::AnimatorController> TriggerProbe() {
  auto controller = engine::AnimatorController::Parse(TRIGGER_PROBE, "TriggerProbe", "trigger probe");
  EXPECT_TRUE(controller) << controller.error();
  return controller ? *controller : nullptr;
}

// Reads the controller from the game's assets, not from a test fixture, so the timing checks
// follow the real clips. The shared pointer keeps it alive after the local cache is gone.
std::shared_ptr<const engine::AnimatorController> GameFade() {
  engine::AssetCache assets(EMBER_ASSETS_DIR);
  auto controller = assets.Load<engine::AnimatorController>("SceneFade");
  EXPECT_TRUE(controller) << controller.error();
  return controller ? *controller : nullptr;
}

class SceneManagerTest : public ::testing::Test {
 protected:
  // A loader on a kept-alive object with the given fade controller, made before the first scene
  // so that it hears that scene's load too.
  void Open(const char* fixture, std::shared_ptr<const engine::AnimatorController> controller) {
    world.Reopen(FixtureAssets(fixture));
    engine::Object& toolbox = world->CreateObject("MoxTools");
    // Without this a scene load that replaces the current scene would take the loader and its
    // animator along, and the raw pointers kept below would dangle.
    toolbox.KeepAlive();
    loader = &toolbox.AddComponent<SceneManager>();
    fade = &toolbox.AddComponent<engine::Animator>();
    fade->SetController(std::move(controller));
    world->Start();
  }
  // Loads through the world and not the loader, so it sets no pending target. A failed assertion
  // leaves this helper but not the calling test, which runs on.
  void GoTo(int buildIndex) {
    ASSERT_TRUE(world->LoadScene(buildIndex));
    world.Frames(2);
    ASSERT_EQ(world->activeScene().buildIndex, buildIndex);
  }
  int Active() { return world->activeScene().buildIndex; }

  SpineWorld world;
  SceneManager* loader = nullptr;
  engine::Animator* fade = nullptr;
};

TEST_F(SceneManagerTest, RequestCoversTheScreenFirstAndTheSceneLoadsWhenCoveredThenUncovers) {
  Open("framework/fade", GameFade());
  // The first scene's load uncovers the screen.
  world.RunUntil(0.7f, 0.02f);
  ASSERT_EQ(fade->currentStateName(), "Clear");

  loader->LoadLevel(3);
  struct Sample {
    std::string fade;
    int scene;
  };
  std::vector<Sample> samples;
  // Sixty frames of 0.02 s cover 1.2 s, enough for both fades. Sampling after the frame makes
  // index 0 the first frame after the request.
  while (samples.size() < 60) {
    world->Frame(0.02f);
    samples.push_back({fade->currentStateName(), Active()});
  }
  // The scene stays until the covering clip has run its 0.5 s; it loads right after that
  // clip's end, and the uncovering starts only once it has loaded.
  std::size_t firstCovering = samples.size(), firstLoaded = samples.size(), firstUncovering = samples.size();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].fade == "Covering" && firstCovering == samples.size()) firstCovering = i;
    if (samples[i].scene == 3 && firstLoaded == samples.size()) firstLoaded = i;
    if (samples[i].fade == "Uncovering" && firstUncovering == samples.size()) firstUncovering = i;
  }
  ASSERT_EQ(firstCovering, 0u);
  ASSERT_LT(firstLoaded, samples.size());
  // 0.5 s is 25 frames of 0.02 s; the tolerance of 0.03 s lets the load come one frame early or
  // late, while two frames would be 0.04 s off.
  EXPECT_NEAR(static_cast<float>(firstLoaded - firstCovering) * 0.02f, 0.5f, 0.03f);
  for (std::size_t i = 0; i < firstLoaded; ++i) EXPECT_EQ(samples[i].scene, 0) << i;
  ASSERT_LT(firstUncovering, samples.size());
  EXPECT_GT(firstUncovering, firstLoaded);
  EXPECT_EQ(samples.back().fade, "Clear");
  EXPECT_EQ(samples.back().scene, 3);
}

TEST_F(SceneManagerTest, ASecondRequestDuringTheFadeLoadsOnceWithTheLastTarget) {
  Open("framework/fade", GameFade());
  world.RunUntil(0.7f, 0.02f);
  std::vector<int> loaded;
  // Added after the first scene's load, so the list holds just the loads that follow. Had the
  // first request loaded as well, it would read {4, 2}.
  world->AddSceneLoadedListener([&loaded](const engine::SceneInfo& scene) { loaded.push_back(scene.buildIndex); });
  loader->LoadLevel("S4");
  world.Frames(5);
  loader->LoadLevel(2);
  // RunUntil takes an absolute time, hence the current time plus 3 s: room for a second load to
  // show up if there were one.
  world.RunUntil(world->time().time() + 3.0f, 0.02f);
  EXPECT_EQ(loaded, std::vector<int>{2});
  EXPECT_EQ(fade->currentStateName(), "Clear");
}

TEST_F(SceneManagerTest, LastRequestsKindAndTargetWin) {
  Open("framework/fade", TriggerProbe());
  // Both orders are needed: an index must replace a pending name, and a name a pending index, in
  // target and in kind.
  const struct {
    const char* name;
    void (*request)(SceneManager&);
    int expected;
  } cases[] = {
      {"name then index", [](SceneManager& s) { s.LoadLevel("S4"); s.LoadLevel(2); }, 2},
      {"index then name", [](SceneManager& s) { s.LoadLevel(2); s.LoadLevel(std::string("S5")); }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GoTo(0);
    c.request(*loader);
    world.Frames(1);
    EXPECT_EQ(fade->currentStateName(), "In");
    EXPECT_EQ(Active(), 0) << "nothing loads before the screen is covered";
    // Stands in for the end of the covering clip. The new scene is checked for one frame later,
    // and the animator's answer to FadeOut one frame after that.
    loader->FadeOutComplete();
    world.Frames(1);
    EXPECT_EQ(Active(), c.expected);
    world.Frames(1);
    EXPECT_EQ(fade->currentStateName(), "Out");
  }
}

// Wrapping leads to scene 1 rather than 0, so the scene at index 0 is left out of the cycle.
TEST_F(SceneManagerTest, NextLevelWrapsAtTheEndOfTheBuildOrAfterFiveLevels) {
  const struct {
    const char* fixture;
    int active;
    int expected;
  } cases[] = {
      {"framework/fade", 0, 1}, {"framework/fade", 2, 3}, {"framework/fade", 4, 5},
      {"framework/fade", 5, 1},       // 6 is beyond five levels (and the build)
      {"framework/fade_five", 3, 4},
      {"framework/fade_five", 4, 1},  // 5 is not in a build of five
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " from " + std::to_string(c.active));
    Open(c.fixture, TriggerProbe());
    GoTo(c.active);
    loader->LoadNextLevel();
    EXPECT_EQ(loader->pendingType(), LoadSceneType::LOAD_BY_INDEX);
    loader->FadeOutComplete();
    world.Frames(1);
    EXPECT_EQ(Active(), c.expected);
  }
}

TEST_F(SceneManagerTest, ReloadRestartsTheActiveSceneBehindTheFade) {
  Open("framework/fade", TriggerProbe());
  GoTo(4);
  // The build index is 4 before and after a reload, so it can't tell a reload from no load. The
  // Ref can: it turns false once the old scene's marker is destroyed.
  engine::Ref<engine::Object> marker(world->FindObject("Marker S4"));
  ASSERT_TRUE(marker);
  EXPECT_EQ(loader->GetLevelIndex(), 4);
  loader->ReLoadLevel();
  world.Frames(1);
  EXPECT_EQ(fade->currentStateName(), "In");
  EXPECT_TRUE(marker) << "the scene runs on until covered";
  loader->FadeOutComplete();
  world.Frames(1);
  EXPECT_EQ(Active(), 4);
  EXPECT_FALSE(marker);
  EXPECT_NE(world->FindObject("Marker S4"), nullptr);
}

TEST_F(SceneManagerTest, ManagersNextAndReloadGoThroughTheToolboxLoader) {
  Open("framework/fade", TriggerProbe());
  MoxTools& tools = loader->object().AddComponent<MoxTools>();
  tools.sceneManager = loader;
  GoTo(2);
  MoxManager& manager = world->CreateObject("Manager").AddComponent<MoxManager>();
  manager.NextLevel();
  loader->FadeOutComplete();
  world.Frames(1);
  EXPECT_EQ(Active(), 3);
  // The first manager was destroyed with scene 2, so scene 3 needs one of its own; manager must
  // not be used from here on.
  engine::Ref<MoxManager> next(&world->CreateObject("Manager").AddComponent<MoxManager>());
  next->ReloadLevel();
  loader->FadeOutComplete();
  world.Frames(1);
  EXPECT_EQ(Active(), 3);
  EXPECT_FALSE(next) << "the scene's manager went with the reload";
}

TEST_F(SceneManagerTest, AnyFinishedLoadUncoversEvenAnAdditiveOne) {
  Open("framework/fade", TriggerProbe());
  world.Frames(1);
  EXPECT_EQ(fade->currentStateName(), "Out") << "the first scene's load";
  loader->LoadLevel(1);
  world.Frames(1);
  ASSERT_EQ(fade->currentStateName(), "In");
  // FadeOutComplete is not called here: the additive load of scene 2 alone sets FadeOut, though
  // the requested scene 1 has not been loaded.
  ASSERT_TRUE(world->LoadScene(2, engine::LoadSceneMode::Additive));
  world.Frames(2);
  EXPECT_EQ(fade->currentStateName(), "Out");
}

TEST_F(SceneManagerTest, BadTargetLeavesTheSceneAndTheScreenCovered) {
  Open("framework/fade", TriggerProbe());
  GoTo(1);
  const struct {
    const char* name;
    void (*request)(SceneManager&);
    const char* error;
  } cases[] = {
      {"unknown name", [](SceneManager& s) { s.LoadLevel("Nowhere"); }, "\"Nowhere\" is not in the build list"},
      // An empty name is still a request: the engine, not the loader, turns it down.
      {"empty name", [](SceneManager& s) { s.LoadLevel(std::string()); }, "scene \"\" is not in the build list"},
      {"index beyond the build", [](SceneManager& s) { s.LoadLevel(17); }, "build index 17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    c.request(*loader);
    // From the second case on the animator is already in In; the probe's transition from In to
    // itself takes up the new FadeIn.
    world.Frames(1);
    loader->FadeOutComplete();
    world.Frames(2);
    EXPECT_EQ(Active(), 1);
    EXPECT_EQ(fade->currentStateName(), "In") << "no load, so no FadeOut";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error));
    EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "no scene was requested"));
  }
}

TEST_F(SceneManagerTest, PendingTargetStaysAfterItsLoad) {
  Open("framework/fade", TriggerProbe());
  GoTo(1);
  loader->LoadLevel(3);
  loader->FadeOutComplete();
  world.Frames(1);
  ASSERT_EQ(Active(), 3);
  engine::Ref<engine::Object> marker(world->FindObject("Marker S3"));
  ASSERT_TRUE(marker);
  // A covering clip that reports again loads the same target again.
  loader->FadeOutComplete();
  world.Frames(1);
  EXPECT_EQ(Active(), 3);
  EXPECT_FALSE(marker) << "the scene was loaded anew";
  EXPECT_EQ(loader->pendingType(), LoadSceneType::LOAD_BY_INDEX);
}

TEST_F(SceneManagerTest, FadeOutCompleteBeforeAnyRequestLoadsNothing) {
  engine::LogCapture log;
  Open("framework/fade", TriggerProbe());
  // A scene change made directly through the world leaves the loader without a target, so
  // FadeOutComplete has nothing to load and just warns.
  GoTo(2);
  loader->FadeOutComplete();
  world.Frames(2);
  EXPECT_EQ(Active(), 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no scene was requested"));
}

TEST_F(SceneManagerTest, SwitchedOffLoaderIgnoresLoadsAndAReplacedAnimatorIsFoundAgain) {
  Open("framework/fade", TriggerProbe());
  world.Frames(1);
  loader->LoadLevel(1);
  world.Frames(1);
  loader->SetEnabled(false);
  // This load finishes while the loader is disabled, so FadeOut is not set and the animator stays
  // in In.
  GoTo(2);
  EXPECT_EQ(fade->currentStateName(), "In");

  loader->SetEnabled(true);
  EXPECT_EQ(loader->SceneFadeanimator(), fade);
  fade->Destroy();
  // Lets the destruction take effect before the replacement is added; fade is not to be used after
  // this.
  world.Frames(1);
  engine::Animator& replacement = loader->object().AddComponent<engine::Animator>();
  replacement.SetController(TriggerProbe());
  EXPECT_EQ(loader->SceneFadeanimator(), &replacement);
}

TEST_F(SceneManagerTest, WithoutAnAnimatorTheLogSaysWhatIsMissing) {
  engine::LogCapture log;
  // Bypasses Open, which would add an Animator; loader and fade stay null here. The error comes
  // from LoadLevel itself, so no frame has to run.
  world.Reopen(FixtureAssets("framework/fade"));
  SceneManager& bare = world->CreateObject("MoxTools").AddComponent<SceneManager>();
  bare.LoadLevel(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no Animator on this object to set \"FadeIn\""));
}

}  // namespace
}  // namespace com::bramblewick::utility
