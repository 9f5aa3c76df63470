// Walks over a hierarchy 100,000 objects deep: each must finish and neither recurse on the
// depth (the call stack would overflow) nor be quadratic in it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/object.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "support/register_once.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

// Deep enough that one call per level would exhaust a usual stack, and that work quadratic in the
// depth, some ten billion steps, would show as a very long run.
constexpr int DEPTH = 100000;

struct DeepMarker : Component {};
// Owns a world and builds the chain on request, so the test that loads its objects from text
// starts with an empty world.
class DeepHierarchyTest : public ::testing::Test {
 protected:
  // The folder is declared before the world, so its path exists when the settings are made.
  // Settings is static and takes the path as an argument, so it reads no member.
  DeepHierarchyTest() : world_(Settings(dataDir_.path())) {
    test_support::RegisterOnce<DeepMarker>("DeepMarker");
  }
  static WorldSettings Settings(const std::filesystem::path& dataDir) {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = dataDir;
    return s;
  }
  // A chain: each object the only child of the one before; a marker on the deepest.
  void BuildChain() {
    // A null parent makes the first object a root; after that each new node becomes the parent of
    // the next.
    Node* parent = nullptr;
    for (int i = 0; i < DEPTH; ++i) {
      Object& o = world_.CreateObject("link" + std::to_string(i), parent);
      if (root_ == nullptr) root_ = &o;
      parent = &o.node();
      leaf_ = &o;
    }
    leaf_->AddComponent<DeepMarker>();
  }
  test_support::TempFolder dataDir_{"ember-deep"};
  World world_;
  Object* root_ = nullptr;
  Object* leaf_ = nullptr;
};

// One operation to run on a finished chain. Each case gets a fresh fixture, so it may destroy or
// change the objects freely.
struct DeepCase {
  const char* name;
  std::function<void(World&, Object& root, Object& leaf)> run;
};

class DeepChainTest : public DeepHierarchyTest, public ::testing::WithParamInterface<DeepCase> {};

TEST_P(DeepChainTest, Completes) {
  BuildChain();
  GetParam().run(world_, *root_, *leaf_);
}

const DeepCase DEEP_CASES[] = {
    {"DestroyAtEndOfFrame",
     [](World& world, Object& root, Object&) {
       root.Destroy();
       world.Frame(1.0f / 60);
       EXPECT_TRUE(world.objects().empty());
     }},
    {"DeactivateAndActivate",
     [](World&, Object& root, Object& leaf) {
       // Only the root is switched, so the change has to reach the marker through every level
       // between them.
       root.SetActive(false);
       EXPECT_FALSE(leaf.activeInHierarchy());
       EXPECT_FALSE(leaf.GetComponent<DeepMarker>()->isActiveAndEnabled());
       root.SetActive(true);
       EXPECT_TRUE(leaf.GetComponent<DeepMarker>()->isActiveAndEnabled());
     }},
    {"WorldPoseOfTheDeepest",
     [](World&, Object& root, Object& leaf) {
       // The other links keep local position zero and scale one, so the root's values arrive at
       // the leaf unchanged.
       root.node().SetLocalPosition({3, 0, 0});
       EXPECT_EQ(leaf.node().position().x, 3.0f);
       root.node().SetLocalScale({1, 2, 1});
       EXPECT_EQ(leaf.node().lossyScale().y, 2.0f);
       // Setting a world position has to undo the parents' pose: the root is at x = 3, so world 5
       // becomes local 2.
       leaf.node().SetPosition({5, 0, 0});
       EXPECT_EQ(leaf.node().localPosition().x, 2.0f);
     }},
    {"CopyOfTheWholeChain",
     [](World& world, Object& root, Object&) {
       Object* copy = world.Instantiate(root);
       ASSERT_NE(copy, nullptr);
       EXPECT_EQ(world.objects().size(), 2u * DEPTH);
       ASSERT_NE(copy->GetComponentInChildren<DeepMarker>(), nullptr);
       EXPECT_NE(&copy->GetComponentInChildren<DeepMarker>()->object(), &root);
     }},
    {"FindBelowTheRoot",
     [](World&, Object& root, Object& leaf) {
       EXPECT_EQ(root.GetComponentInChildren<DeepMarker>(), leaf.GetComponent<DeepMarker>());
       EXPECT_EQ(root.GetComponentsInChildren<DeepMarker>().size(), 1u);
       EXPECT_EQ(leaf.GetComponentInParent<DeepMarker>(), leaf.GetComponent<DeepMarker>());
       EXPECT_TRUE(leaf.node().IsChildOf(root.node()));
     }},
    {"ReparentingTheRootBelowItsDeepestIsRefused",
     [](World&, Object& root, Object& leaf) {
       // Accepting this would close the chain into a loop, and a walk up the parents would never
       // end.
       root.node().SetParent(&leaf.node());
       EXPECT_EQ(root.node().parent(), nullptr);
     }},
};

// The case name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(All, DeepChainTest, ::testing::ValuesIn(DEEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeepHierarchyTest, SceneTextOfADeepChainLoadsAndEnters) {
  std::string text = R"({"objects": [{"id": 1, "name": "link0"})";
  // Ids start at 1 and each object names the one before it as parent: i = 1 writes id 2 with
  // parent 1.
  for (int i = 1; i < DEPTH; ++i) {
    text += ",\n{\"id\": " + std::to_string(i + 1) + ", \"parent\": " + std::to_string(i) + "}";
  }
  text += "]}";
  Result<BuiltObjects> built = BuildObjectsFromText(world_, text, "deep.json");
  ASSERT_EQ(built.error(), "");
  ASSERT_EQ(built->size(), static_cast<std::size_t>(DEPTH));
  Object* root = world_.Enter(std::move(built).value(), nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(world_.objects().size(), static_cast<std::size_t>(DEPTH));
  // The last object is the deepest, so it is active only if activation reached the end of the
  // chain.
  EXPECT_TRUE(world_.objects().back()->activeInHierarchy());
}

}  // namespace
}  // namespace engine
