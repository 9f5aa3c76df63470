/*
 * Drives a MovedNodes list against real objects in a World and checks which nodes it reports. A
 * child sits under a parent, and only watched nodes may show up when the list is drained. The
 * tests move, reparent, add, unwatch or destroy nodes and then compare the drained names; draining
 * also empties the list, so every check starts from a clean slate.
 */
#include "engine/node.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/world.h"

namespace engine {
namespace {

class MovedNodesTest : public ::testing::Test {
 protected:
  MovedNodesTest()
      : dataDir_(std::filesystem::temp_directory_path() / ("ember-node-" + std::to_string(::getpid()))),
        world_(Settings()) {
    // Hangs the child under the parent so that moving the parent changes the child's world pose
    // without a call on the child.
    child_.node().SetParent(&parent_.node());
  }
  ~MovedNodesTest() override {
    // Also runs after a test that has already undone its watches, so an Unwatch without a matching
    // Watch has to be harmless.
    moved_.Unwatch(child_.node());
    std::filesystem::remove_all(dataDir_);
  }
  WorldSettings Settings() {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = dataDir_;
    return s;
  }
  std::vector<std::string> Drain() {
    std::vector<std::string> names;
    moved_.Drain([&](Node& node) { names.push_back(node.object().name()); });
    return names;
  }
  using Names = std::vector<std::string>;

  std::filesystem::path dataDir_;
  World world_;
  Object parent_{world_, "parent"};
  Object child_{world_, "child"};
  MovedNodes moved_;
};

TEST_F(MovedNodesTest, WatchedNodeIsListedOnceWhateverMovesIt) {
  moved_.Watch(child_.node());
  EXPECT_EQ(Drain(), Names{});
  parent_.node().SetPosition({1, 0, 0});
  EXPECT_EQ(Drain(), Names{"child"});
  parent_.node().SetPosition({1, 1, 0});
  child_.node().SetLocalRotation(Quat::AngleAxis(30, {0, 1, 0}));
  parent_.node().SetLocalScale({2, 2, 2});
  EXPECT_EQ(Drain(), Names{"child"});
  EXPECT_EQ(Drain(), Names{});
  parent_.node().SetPosition({2, 0, 0});  // the parent alone is not watched
  EXPECT_EQ(Drain(), Names{"child"});
  parent_.node().SetParent(nullptr);  // unchanged parent pose: nothing moved
  child_.node().SetParent(nullptr);   // the child's world pose may change
  EXPECT_EQ(Drain(), Names{"child"});
  // Add lists a watched node although nothing moved it.
  moved_.Add(child_.node());
  EXPECT_EQ(Drain(), Names{"child"});
}

TEST_F(MovedNodesTest, WatchesAreCountedAndTheLastUnwatchTakesTheNodeOff) {
  moved_.Watch(child_.node());
  moved_.Watch(child_.node());
  moved_.Unwatch(child_.node());
  child_.node().SetPosition({1, 0, 0});
  // Two watches need two unwatches: the count goes 2, 1, 0, and the move listed at 1 must not
  // survive the drop to 0.
  moved_.Unwatch(child_.node());  // while listed
  EXPECT_EQ(Drain(), Names{});
  child_.node().SetPosition({2, 0, 0});
  moved_.Add(child_.node());
  EXPECT_EQ(Drain(), Names{});
}

TEST_F(MovedNodesTest, NodeThatGoesWhileListedLeavesTheList) {
  auto gone = std::make_unique<Object>(world_, "gone");
  moved_.Watch(gone->node());
  moved_.Watch(child_.node());
  gone->node().SetPosition({1, 0, 0});
  child_.node().SetPosition({1, 0, 0});
  // The watch is still in place when the object dies, so an entry left behind would make Drain
  // read a freed node.
  gone.reset();
  EXPECT_EQ(Drain(), Names{"child"});
}

}  // namespace
}  // namespace engine
