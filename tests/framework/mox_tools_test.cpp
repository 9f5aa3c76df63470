/*
 * Tests the life of the toolbox that MoxTools::Instance refers to: made when the world starts,
 * kept through scene loads, kept single when a scene brings its own, absent once destroyed, and
 * missing with a logged error when no template is found. Every test gets its own SpineWorld, which
 * clears the process-wide instance before and after, so no toolbox carries over into the next
 * test. Two tests reopen the world over other assets, the last of them over the game's own, to
 * check the real template.
 */
#include "framework/mox_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "framework/mox_manager.h"
#include "spine_test_world.h"
#include "utility/camera_manager.h"
#include "utility/input_manager.h"
#include "utility/math_manager.h"
#include "utility/pool_manager.h"

namespace com::bramblewick::utility {
namespace {

using spine_testing::FixtureAssets;
using spine_testing::SpineWorld;

class MoxToolsTest : public ::testing::Test {
 protected:
  // Also finds objects already marked for destruction, which Toolboxes() leaves out, so a test can
  // look at one in the frame before it is removed. Returns the first match by name, or null.
  engine::Object* FindIncludingDestroying(const std::string& name) {
    for (const auto& object : world->objects()) {
      if (object->name() == name) return object.get();
    }
    return nullptr;
  }
  // Skips toolboxes that are being destroyed. Comparing the result with a one-element list checks
  // both that a single toolbox is left and which one it is.
  std::vector<engine::Object*> Toolboxes() {
    std::vector<engine::Object*> found;
    for (const auto& object : world->objects()) {
      if (object->GetComponent<MoxTools>() != nullptr && !object->isDestroying()) found.push_back(object.get());
    }
    return found;
  }

  // Declared before the world, so it is constructed first and destroyed last and covers the
  // world's whole life, including a Reopen.
  engine::LogCapture log;
  SpineWorld world{FixtureAssets("framework/toolbox")};
};

TEST_F(MoxToolsTest, StartMakesOneToolboxBeforeTheFirstSceneAndKeepsItAcrossLoads) {
  world->Start();
  ASSERT_TRUE(MoxTools::Instance);
  MoxTools* toolbox = MoxTools::Instance.get();
  EXPECT_EQ(toolbox->object().name(), "MoxTools");
  EXPECT_TRUE(toolbox->object().isKeptAlive());
  // The first scene's manager found it at its creation.
  MoxManager* manager = world->FindComponent<MoxManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->MoxTools.get(), toolbox);

  // Loads run B, A, B, A, so every load after the first leaves the other scene behind.
  for (int load = 0; load < 4; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(world->LoadScene(load % 2 == 0 ? "B" : "A"));
    // The load takes effect at the end of the first frame; the second lets a toolbox that came
    // with the scene finish removing itself.
    world.Frames(2);
    EXPECT_EQ(Toolboxes(), std::vector<engine::Object*>{&toolbox->object()});
    EXPECT_EQ(MoxTools::Instance.get(), toolbox);
    EXPECT_EQ(world->FindComponent<MoxManager>()->MoxTools.get(), toolbox);
  }
}

TEST_F(MoxToolsTest, ToolboxPlacedInASceneRemovesItselfAtTheEndOfItsFirstFrame) {
  world->Start();
  MoxTools* toolbox = MoxTools::Instance.get();
  ASSERT_NE(toolbox, nullptr);
  ASSERT_TRUE(world->LoadScene("B"));
  world.Frames(1);  // B loads at the end of this frame
  ASSERT_EQ(world->activeScene().name, "B");
  // The scene's copy exists during its first frame but is not the instance...
  engine::Object* sceneCopy = FindIncludingDestroying("Scene Toolbox");
  ASSERT_NE(sceneCopy, nullptr);
  // Marked but still listed: the mark is set as the copy is created, while the removal waits for
  // the end of a frame.
  EXPECT_TRUE(sceneCopy->isDestroying());
  EXPECT_EQ(MoxTools::Instance.get(), toolbox);
  // ...and is gone, children and services with it, after it.
  world.Frames(1);
  EXPECT_EQ(FindIncludingDestroying("Scene Toolbox"), nullptr);
  EXPECT_EQ(Toolboxes(), std::vector<engine::Object*>{&toolbox->object()});
  // The kept toolbox still has its own child, so taking down the copy removed only what belonged
  // to the copy.
  EXPECT_NE(toolbox->object().FindChild("Child"), nullptr);
}

// The first toolbox holds the instance and a later one marks itself for destruction. Once the
// holder is gone the instance reads as empty, so the third toolbox takes it over instead of giving
// way.
TEST_F(MoxToolsTest, ADestroyedToolboxCountsAsAbsent) {
  engine::Object& first = world->CreateObject("first");
  first.AddComponent<MoxTools>();
  engine::Object& second = world->CreateObject("second");
  second.AddComponent<MoxTools>();
  EXPECT_EQ(&MoxTools::Instance->object(), &first);
  EXPECT_TRUE(second.isDestroying());
  first.Destroy();
  world.Frames(1);
  EXPECT_FALSE(MoxTools::Instance);
  engine::Object& third = world->CreateObject("third");
  third.AddComponent<MoxTools>();
  EXPECT_EQ(&MoxTools::Instance->object(), &third);
  EXPECT_FALSE(third.isDestroying());
}

TEST_F(MoxToolsTest, WithoutTheTemplateTheGameRunsWithoutToolboxAndTheLogSaysWhy) {
  world.Reopen(FixtureAssets("framework/two_empty_scenes"));
  world->Start();
  EXPECT_FALSE(MoxTools::Instance);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "MoxTools"));
  // The missing toolbox does not stop the start: the scene with build index 0 still becomes
  // active.
  EXPECT_EQ(world->activeScene().buildIndex, 0);
  MoxManager& manager = world->CreateObject("Manager").AddComponent<MoxManager>();
  EXPECT_FALSE(manager.MoxTools);
}

TEST_F(MoxToolsTest, RunsFirstAndNamesItsIcon) {
  MoxTools& tools = world->CreateObject("t").AddComponent<MoxTools>();
  EXPECT_EQ(tools.EditorIconPath(), "MoxSupportIcon");
  EXPECT_EQ(tools.ExecutionOrder(), -20);
}

TEST_F(MoxToolsTest, GameTemplateCarriesTheSevenServicesAndTheFadeAnimator) {
  world.Reopen(EMBER_ASSETS_DIR);
  // Calls the hook directly instead of Start(), so the toolbox is checked without starting the
  // game's scenes.
  MoxAutoSupportClass::OnBeforeSceneLoadRuntimeMethod(*world);
  ASSERT_TRUE(MoxTools::Instance);
  const MoxTools& tools = *MoxTools::Instance;
  const engine::Object& root = tools.object();
  // Walks from the service's own node up through its parents, so a service on the root or at any
  // depth below it counts. A null service gives false, which fails the expectation instead of
  // crashing the test.
  auto onToolbox = [&root](const engine::Component* service) {
    if (service == nullptr) return false;
    for (const engine::Node* n = &service->object().node(); n != nullptr; n = n->parent()) {
      if (&n->object() == &root) return true;
    }
    return false;
  };
  EXPECT_TRUE(onToolbox(tools.sceneManager.get()));
  EXPECT_TRUE(onToolbox(tools.savefileManager.get()));
  EXPECT_TRUE(onToolbox(tools.cameraManager.get()));
  EXPECT_TRUE(onToolbox(tools.poolManager.get()));
  EXPECT_TRUE(onToolbox(tools.mathManager.get()));
  EXPECT_TRUE(onToolbox(tools.functionManager.get()));
  EXPECT_TRUE(onToolbox(tools.inputManager.get()));
  // The scene loader's fade sits on its own object.
  ASSERT_NE(tools.sceneManager.get(), nullptr);
  engine::Animator* fade = tools.sceneManager->SceneFadeanimator();
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->HasParameter("FadeIn"));
  EXPECT_TRUE(fade->HasParameter("FadeOut"));
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));

  // A pool reset destroys what lies under the pool's node; the fade overlay must not.
  engine::Ref<engine::Object> overlay(root.FindChild("FadeOverlay"));
  // Checked before the reset, so that the same check at the end says something about an overlay
  // that did exist.
  ASSERT_TRUE(overlay);
  tools.poolManager->ResetPoolManager();
  // Destruction is carried out by a frame, so without this step an overlay wrongly marked by the
  // reset could still look alive.
  world->Frame(0.02f);
  EXPECT_TRUE(overlay);
}

}  // namespace
}  // namespace com::bramblewick::utility
