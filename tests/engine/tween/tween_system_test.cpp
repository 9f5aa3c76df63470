/*
 * Checks how tweens move and scale nodes over time, and when they end. A tween is started on a
 * node and gets a handle; later passes, run by Advance directly or by World::Frame, change the
 * node and call the completion callback at the end. Most tests call Advance themselves to control
 * time exactly, while those about destruction order and time scale run whole frames. Times are
 * often sums of powers of two, so that they add up without rounding.
 */
#include "engine/tween/tween_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/world.h"

namespace engine {
namespace {

void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Marks its own object for destruction from the after-frame hook, which lets a test end a node's
// life between two tween passes.
struct DestroysAfterFrame : Component {
  void OnAfterFrame() override { object().Destroy(); }
};

// Owns a world with an empty assets folder and a data folder of its own. The world is held by
// pointer because its settings are filled in first, in the constructor body.
class TweenSystemTest : public ::testing::Test {
 protected:
  TweenSystemTest() : dataDir_(NewFolder()) {
    WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    settings.dataDir = dataDir_;
    world_ = std::make_unique<World>(settings);
  }
  ~TweenSystemTest() override {
    // The world goes first so that it no longer uses the folder when it is removed; as a plain
    // member it would outlive this body. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    world_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
  }
  World& world() { return *world_; }
  TweenSystem& tweens() { return world_->tweens(); }

 private:
  // The process id keeps test processes running side by side apart, and the counter does the same
  // for fixtures within one process. This builds the path without creating the folder.
  static std::filesystem::path NewFolder() {
    static std::atomic<int> counter{0};
    return std::filesystem::temp_directory_path() /
           ("ember-tween-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  }
  std::filesystem::path dataDir_;
  std::unique_ptr<World> world_;
};

TEST_F(TweenSystemTest, MoveToArrivesAtTheWorldTargetAndCompletesOnce) {
  // Under a moved, scaled parent the world target differs from the local one.
  Object& parent = world().CreateObject("parent");
  parent.node().SetLocalPosition({10, 0, 0});
  parent.node().SetLocalScale({2, 2, 2});
  Object& bowl = world().CreateObject("bowl", &parent.node());
  const Vec3 start = bowl.node().position();
  // The bowl starts at world (10, 0, 0). In the parent's space this target is (-4.5, 1, 1.5), so a
  // tween that wrote it as a local position would end at (12, 4, 6).
  const Vec3 target{1, 2, 3};
  int completions = 0;
  TweenHandle handle = tweens().MoveTo(bowl.node(), target, 1.0f, Ease::Linear, [&] { ++completions; });
  EXPECT_TRUE(tweens().IsActive(handle));

  tweens().Advance(0.25f);
  ExpectNear(bowl.node().position(), Lerp(start, target, 0.25f));
  tweens().Advance(0.5f);
  ExpectNear(bowl.node().position(), Lerp(start, target, 0.75f));
  EXPECT_EQ(completions, 0);
  tweens().Advance(0.25f);
  ExpectNear(bowl.node().position(), target);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(tweens().IsActive(handle));
  // One more pass after the end would show a callback that fires twice.
  tweens().Advance(0.25f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tweens().activeCount(), 0);
}

TEST_F(TweenSystemTest, EasedTweensFollowTheirCurveAndEndExactlyOnTarget) {
  struct Case {
    const char* name;
    Ease ease;
    bool scale;
  };
  const Case cases[] = {
      {"bounce-out move", Ease::OutBounce, false},
      {"bounce-out scale", Ease::OutBounce, true},
      {"linear scale", Ease::Linear, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object& object = world().CreateObject(c.name);
    object.node().SetLocalScale({1, 1, 1});
    const Vec3 start = c.scale ? object.node().localScale() : object.node().position();
    // These values have no exact binary form, so interpolating to a fraction of 1 could miss them
    // by a rounding error. The exact comparison at the end therefore asks for the target itself.
    const Vec3 target{0.3f, 25.7f, -4.1f};
    auto read = [&] { return c.scale ? object.node().localScale() : object.node().position(); };
    if (c.scale) {
      tweens().ScaleTo(object.node(), target, 0.5f, c.ease);
    } else {
      tweens().MoveTo(object.node(), target, 0.5f, c.ease);
    }
    // Two uneven passes add up to 0.25 s, half of the 0.5 s duration, so the result must depend on
    // total elapsed time and not on the number of passes.
    tweens().Advance(0.0625f);
    tweens().Advance(0.1875f);
    // Half way in time, the eased fraction of the way.
    ExpectNear(read(), Lerp(start, target, ApplyEase(c.ease, 0.5f)), 1e-4f);
    tweens().Advance(0.25f);
    EXPECT_EQ(read(), target);
  }
}

TEST_F(TweenSystemTest, TweenOnADestroyedNodeEndsWithoutTouchingItOrCallingBack) {
  Object& label = world().CreateObject("label");
  int completions = 0;
  TweenHandle handle = tweens().ScaleTo(label.node(), {2, 2, 2}, 1.0f, Ease::Linear, [&] { ++completions; });
  tweens().Advance(0.25f);
  ExpectNear(label.node().localScale(), {1.25f, 1.25f, 1.25f});

  // Marked for destruction: already out of reach of the tween.
  label.Destroy();
  tweens().Advance(0.25f);
  ExpectNear(label.node().localScale(), {1.25f, 1.25f, 1.25f});
  EXPECT_FALSE(tweens().IsActive(handle));

  // Destroyed after this frame's tween pass: the next pass finds it gone.
  Object& gone = world().CreateObject("gone");
  gone.AddComponent<DestroysAfterFrame>();
  TweenHandle other = tweens().MoveTo(gone.node(), {5, 5, 5}, 0.5f, Ease::OutBounce, [&] { ++completions; });
  world().Frame(0.02f);
  // The node was marked after this frame's pass, and a tween looks at its node during a pass, so
  // the handle still counts as active.
  EXPECT_TRUE(tweens().IsActive(other));
  // 40 frames of 0.02 s make 0.8 s, longer than the 0.5 s tween, so a tween that had kept running
  // would have completed and raised the count.
  for (int i = 0; i < 40; ++i) world().Frame(0.02f);
  EXPECT_FALSE(tweens().IsActive(other));
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(tweens().activeCount(), 0);
}

TEST_F(TweenSystemTest, ZeroDurationJumpsToTheTargetAtTheNextAdvance) {
  Object& object = world().CreateObject("o");
  int completions = 0;
  tweens().MoveTo(object.node(), {4, 0, 0}, 0.0f, Ease::OutBounce, [&] { ++completions; });
  EXPECT_EQ(object.node().position(), Vec3{});
  // Elapsed time and duration are both 0 here, so progress cannot come from dividing one by the
  // other. Starting the tween leaves the node alone; the pass moves it.
  tweens().Advance(0.0f);
  EXPECT_EQ(object.node().position(), (Vec3{4, 0, 0}));
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenSystemTest, CompletionMayStartTheNextTweenAndKillSkipsTheCallback) {
  Object& label = world().CreateObject("label");
  std::vector<std::string> steps;
  // The callback starts a tween while Advance is still in its pass, so the set of tweens can grow
  // during that pass.
  tweens().ScaleTo(label.node(), {2, 2, 2}, 0.25f, Ease::Linear, [&] {
    steps.push_back("grown");
    tweens().ScaleTo(label.node(), {1, 1, 1}, 0.25f, Ease::Linear, [&] { steps.push_back("shrunk"); });
  });
  Object& other = world().CreateObject("other");
  TweenHandle killed = tweens().MoveTo(other.node(), {9, 9, 9}, 0.5f, Ease::Linear, [&] { steps.push_back("killed"); });

  tweens().Advance(0.125f);
  tweens().Kill(killed);
  // Killed after 0.125 of 0.5 s, the node is a quarter of the way, near (2.25, 2.25, 2.25). It
  // stays there, neither going back nor jumping to the target.
  const Vec3 stopped = other.node().position();
  tweens().Advance(0.125f);
  EXPECT_EQ(label.node().localScale(), (Vec3{2, 2, 2}));
  EXPECT_EQ(steps, std::vector<std::string>{"grown"});
  // The second tween starts from 2 at the next pass.
  tweens().Advance(0.125f);
  ExpectNear(label.node().localScale(), {1.5f, 1.5f, 1.5f});
  tweens().Advance(0.125f);
  EXPECT_EQ(label.node().localScale(), (Vec3{1, 1, 1}));
  EXPECT_EQ(steps, (std::vector<std::string>{"grown", "shrunk"}));
  EXPECT_EQ(other.node().position(), stopped);
  EXPECT_FALSE(tweens().IsActive(killed));
}

TEST_F(TweenSystemTest, WorldFramesDriveTweensWithScaledTime) {
  Object& object = world().CreateObject("o");
  tweens().MoveTo(object.node(), {1, 0, 0}, 1.0f);
  world().time().SetTimeScale(0.5f);
  // 0.05 s at scale 0.5 is 0.025 s of game time, which is 0.025 of the way for a 1 s tween over
  // one unit. At scale 0 the next frame adds nothing.
  world().Frame(0.05f);
  ExpectNear(object.node().position(), {0.025f, 0, 0});
  world().time().SetTimeScale(0);
  world().Frame(0.05f);
  ExpectNear(object.node().position(), {0.025f, 0, 0});
}

}  // namespace
}  // namespace engine
