#include "engine/animation/animator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/animation/animation_system.h"
#include "engine/animation/color_target.h"
#include "engine/asset_cache.h"
#include "engine/log.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "support/register_once.h"

namespace engine {
namespace {

// Counts calls of its published methods and runs an optional action on "Fire".
class AnimatorTestProbe : public Component {
 public:
  int fires = 0;
  int bites = 0;
  std::function<void()> action;
  void Fire() {
    // Counted before the action runs, so a call that destroys or disables its own animator is
    // still included.
    ++fires;
    // The action is optional, and calling an empty std::function would throw.
    if (action) action();
  }
  void BiteComplete() { ++bites; }
  static void Describe(TypeBuilder<AnimatorTestProbe>& type) {
    // Clip events find a method through the string published here, not through its C++ name. A
    // method missing from this list cannot be reached from a clip.
    type.Method<&AnimatorTestProbe::Fire>("Fire").Method<&AnimatorTestProbe::BiteComplete>("BiteComplete");
  }
};
class TintProbe : public Component, public ColorTarget {
 public:
  // Plain storage behind the ColorTarget interface, so a test can preset the colour and read back
  // directly what the tracks wrote.
  Color color = Color::White();
  Color animatedColor() const override { return color; }
  void SetAnimatedColor(Color c) override { color = c; }
};

// Counts matching lines, not matches: a line that holds the text twice adds one.
int LinesContaining(const LogCapture& log, std::string_view text) {
  int count = 0;
  for (const LogLine& line : log.lines()) count += line.text.find(text) != std::string::npos ? 1 : 0;
  return count;
}

class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() : dataDir_(NewFolder()) {
    test_support::RegisterOnce<AnimatorTestProbe>("AnimatorTestProbe");
    WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/animation";
    settings.dataDir = dataDir_;
    world_ = std::make_unique<World>(settings);
  }
  ~AnimatorTest() override {
    world_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
  }

  World& world() { return *world_; }

  std::shared_ptr<const AnimatorController> Load(std::string_view name) {
    Result<std::shared_ptr<const AnimatorController>> controller = world_->assets().Load<AnimatorController>(name);
    EXPECT_TRUE(controller) << controller.error();
    return controller ? *controller : nullptr;
  }
  static std::shared_ptr<const AnimatorController> FromText(const std::string& json) {
    auto parsed = AnimatorController::Parse(json, "Inline", "Inline");
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : nullptr;
  }
  Animator& AddAnimator(Object& object, std::shared_ptr<const AnimatorController> controller) {
    Animator& animator = object.AddComponent<Animator>();
    animator.SetController(std::move(controller));
    return animator;
  }
  void Advance(float seconds, int times = 1) {
    for (int i = 0; i < times; ++i) world_->animation().Advance(seconds);
  }

 private:
  static std::filesystem::path NewFolder() {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test runs apart, and the counter separates the worlds within
    // one run.
    return std::filesystem::temp_directory_path() /
           ("ember-animator-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  }
  std::filesystem::path dataDir_;
  std::unique_ptr<World> world_;
};

TEST_F(AnimatorTest, ParametersChooseTheTransition) {
  struct Case {
    const char* name;
    std::function<void(Animator&)> set;
    const char* expectedState;
  };
  // "Heat" starts at 1, so the "less" condition stays false until a row lowers it. "Count" moves
  // on at 3 but not at 2, which pins the comparison as strict. In the last row both Cold and
  // Opened are allowed, and the transition from any state wins.
  const Case cases[] = {
      {"nothing set stays in the default state", [](Animator&) {}, "Closed"},
      {"bool equals true", [](Animator& a) { a.SetBool("Open", true); }, "Opened"},
      {"bool set through its id", [](Animator& a) { a.SetBool(a.ParameterId("Open"), true); }, "Opened"},
      {"trigger set", [](Animator& a) { a.SetTrigger("Kick"); }, "Kicked"},
      {"trigger set then reset", [](Animator& a) { a.SetTrigger("Kick"); a.ResetTrigger("Kick"); }, "Closed"},
      {"int greater", [](Animator& a) { a.SetInteger("Count", 3); }, "Crowded"},
      {"int greater is strict", [](Animator& a) { a.SetInteger("Count", 2); }, "Closed"},
      {"float less, from any state", [](Animator& a) { a.SetFloat("Heat", 0.25f); }, "Cold"},
      {"any state goes first", [](Animator& a) { a.SetFloat("Heat", 0.25f); a.SetBool("Open", true); }, "Cold"},
  };
  // One controller serves all the objects. It is held as const, so the current state and parameter
  // values belong to each Animator.
  auto controller = Load("Switch");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object& door = world().CreateObject(c.name);
    // The fixture's clips address a child called "Lid"; without one the animator would warn about
    // a missing target.
    world().CreateObject("Lid", &door.node());
    Animator& animator = AddAnimator(door, controller);
    EXPECT_EQ(animator.currentStateName(), "Closed");
    c.set(animator);
    Advance(0.125f);
    EXPECT_EQ(animator.currentStateName(), c.expectedState);
    door.SetActive(false);  // out of the next cases' passes
  }
}

TEST_F(AnimatorTest, TriggerIsConsumedAndExitTimeWaitsForTheClipEnd) {
  Object& door = world().CreateObject("door");
  world().CreateObject("Lid", &door.node());
  Animator& animator = AddAnimator(door, Load("Switch"));
  animator.SetTrigger("Kick");
  Advance(0.125f);  // Kicked's clip lasts 0.5 s
  EXPECT_EQ(animator.currentStateName(), "Kicked");
  // The transition is taken at the start of the pass and the new state receives the whole step:
  // 0.125 / 0.5 = 0.25.
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.25f);
  EXPECT_FLOAT_EQ(door.node().localScale().x, 1.25f);
  Advance(0.125f, 3);
  EXPECT_EQ(animator.currentStateName(), "Kicked");
  // Four steps of 0.125 s reach the end exactly, yet the state is still Kicked. Transitions are
  // looked at before time is added, so the exit happens in the following pass.
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.0f);
  Advance(0.125f);
  EXPECT_EQ(animator.currentStateName(), "Closed");
  // Had the trigger survived, Closed would have gone straight back to Kicked.
  Advance(0.125f, 2);
  EXPECT_EQ(animator.currentStateName(), "Closed");
}

// A state without a clip waiting for a parameter rests out of the pass; its time still counts,
// and any parameter change wakes it in time for the transition it allows.
TEST_F(AnimatorTest, AClipLessStateWaitingForAParameterRestsUntilOneChanges) {
  auto controller = FromText(R"({"parameters": [{"name": "Cooked", "type": "trigger"}, {"name": "Heat", "type": "float"}],
    "clips": {"Sear": {"length": 0.5, "tracks": [{"path": "", "property": "scale",
      "keys": [{"time": 0, "value": [1, 1, 1]}, {"time": 0.5, "value": [2, 2, 2]}]}]}},
    "defaultState": "Raw",
    "states": [{"name": "Raw", "transitions": [{"to": "Cooked", "conditions": [{"parameter": "Cooked"}]}]},
               {"name": "Cooked", "clip": "Sear"}]})");
  Object& steak = world().CreateObject("steak");
  Animator& animator = AddAnimator(steak, controller);
  Advance(0.125f);
  // The first pass finds no clip to play and no transition allowed, so the animator drops out of
  // the following passes.
  EXPECT_EQ(world().animation().restingCount(), 1);
  Advance(0.125f, 3);
  // Four steps of 0.125 s give 0.5: without a clip, normalized time simply counts seconds.
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.5f) << "its time counts while it rests";
  animator.SetFloat("Heat", 3);  // wakes it; nothing fires
  Advance(0.125f);
  EXPECT_EQ(animator.currentStateName(), "Raw");
  // Five steps make 0.625, so waking neither lost the time spent at rest nor counted it twice.
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.625f);
  EXPECT_EQ(world().animation().restingCount(), 1);
  animator.SetTrigger("Cooked");
  Advance(0.125f);
  EXPECT_EQ(animator.currentStateName(), "Cooked");
  // 0.125 s into the 0.5 s clip is a quarter of the way from 1 to 2, hence 1.25.
  EXPECT_FLOAT_EQ(steak.node().localScale().x, 1.25f);
  EXPECT_EQ(world().animation().restingCount(), 0) << "a state with a clip keeps playing";
  steak.SetActive(false);
  steak.SetActive(true);
  // Reactivating the object starts over at the default state at once, without waiting for a pass.
  EXPECT_EQ(animator.currentStateName(), "Raw");
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.0f);
}

TEST_F(AnimatorTest, ClipEventCallsTheNamedMethodOnceDuringWorldFrames) {
  Object& chef = world().CreateObject("chef");
  AnimatorTestProbe& probe = chef.AddComponent<AnimatorTestProbe>();
  Animator& animator = AddAnimator(chef, Load("Chef"));
  world().Frame(0.05f);
  animator.SetTrigger("Eat");
  // Thirty frames of 0.05 s make 1.5 s, enough to play the clip and fall back to Idle. A single
  // bite shows that the event did not repeat and that the trigger was used up.
  for (int i = 0; i < 30; ++i) world().Frame(0.05f);
  EXPECT_EQ(probe.bites, 1);
  EXPECT_EQ(probe.fires, 0);
  EXPECT_EQ(animator.currentStateName(), "Idle");
}

TEST_F(AnimatorTest, SceneFieldNamesTheControllerAsset) {
  Result<BuiltObjects> built = BuildObjectsFromText(world(), R"({"objects": [{"name": "chef", "components": [
      {"type": "AnimatorTestProbe"}, {"type": "Animator", "fields": {"controller": "Chef"}}]}]})",
                                            "scenes/Kitchen.json");
  ASSERT_EQ(built.error(), "");
  Object& chef = *world().Enter(std::move(built).value(), nullptr);
  Animator* animator = chef.GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  animator->SetTrigger("Eat");
  Advance(0.25f, 4);
  EXPECT_EQ(chef.GetComponent<AnimatorTestProbe>()->bites, 1);

  Result<BuiltObjects> bad = BuildObjectsFromText(world(), R"({"objects": [{"name": "x", "components": [
      {"type": "Animator", "fields": {"controller": "Chefs"}}]}]})",
                                          "scenes/Bad.json");
  EXPECT_NE(bad.error().find("animators/Chefs.json: cannot read the file"), std::string::npos) << bad.error();
}

TEST_F(AnimatorTest, EventsFireOncePerPass) {
  struct Case {
    const char* name;
    bool loop;
    const char* time;
    int expectedCalls;  // after 3 s of a 1 s clip
  };
  // The 24 steps below add up to exactly 3 s. A looping event at 0.25 is passed at 0.25, 1.25 and
  // 2.25 s, and one at the end at 1, 2 and 3 s, so both fire 3 times. One at the start fires at 0,
  // 1, 2 and 3 s, which makes 4, because reaching the end also begins the next loop.
  const Case cases[] = {
      {"once, mid clip", false, "0.5", 1},  {"once, at the start", false, "0", 1},
      {"once, at the end", false, "1", 1},  {"every loop, mid clip", true, "0.25", 3},
      {"every loop, at the end", true, "1", 3}, {"every loop, at the start", true, "0", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = FromText(std::string(R"({"states": [{"name": "Chew", "loop": )") + (c.loop ? "true" : "false") +
                               R"(, "clip": {"length": 1, "events": [{"normalizedTime": )" + c.time +
                               R"(, "method": "Fire"}]}}]})");
    Object& chef = world().CreateObject(c.name);
    AnimatorTestProbe& probe = chef.AddComponent<AnimatorTestProbe>();
    AddAnimator(chef, controller);
    Advance(0.125f, 24);
    EXPECT_EQ(probe.fires, c.expectedCalls);
    chef.SetActive(false);
  }
}

TEST_F(AnimatorTest, TracksDriveLocalPoseActiveFlagAndColour) {
  auto controller = FromText(R"({"states": [{"name": "Show", "clip": {"length": 1, "tracks": [
      {"property": "position", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [2, 4, 6]}]},
      {"property": "scale.y", "interpolation": "step", "keys": [{"time": 0, "value": 1}, {"time": 0.75, "value": 3}]},
      {"property": "rotation.y", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]},
      {"path": "Lid", "property": "active", "keys": [{"time": 0, "value": true}, {"time": 0.5, "value": false}]},
      {"path": "Lid", "property": "position.x", "interpolation": "hermite",
       "keys": [{"time": 0, "value": 0, "outTangent": 4}, {"time": 1, "value": 1}]},
      {"property": "color", "keys": [{"time": 0, "value": [0, 0, 0, 1]}, {"time": 1, "value": "#ffffff"}]},
      {"path": "Lid", "property": "alpha", "keys": [{"time": 0, "value": 1}, {"time": 1, "value": 0}]}
  ]}}]})");
  Object& box = world().CreateObject("box");
  box.node().SetLocalScale({5, 1, 7});
  TintProbe& boxTint = box.AddComponent<TintProbe>();
  Object& lid = world().CreateObject("Lid", &box.node());
  TintProbe& lidTint = lid.AddComponent<TintProbe>();
  // Three different channel values, so a track that drives alpha alone would be caught if it
  // overwrote the rest of the colour.
  lidTint.color = {0.2f, 0.4f, 0.6f, 1};
  Animator& animator = AddAnimator(box, controller);

  struct Row {
    // Added to the time already played: the second row is sampled at 0.25 + 0.5 = 0.75 s.
    float advance;
    Vec3 position;
    float scaleY;
    float rotationY;
    bool lidActive;
    // At s = 0.25 this is 4 * 0.140625 + 0.15625 = 0.71875. At 0.75 it is 0.1875 + 0.84375 =
    // 1.03125, past the last key's value, because the steep start tangent makes the curve
    // overshoot.
    float lidX;  // Hermite: 4 * (s^3 - 2 s^2 + s) + (3 s^2 - 2 s^3)
    float grey;
    float lidAlpha;
  };
  // The second row lands exactly on the step key at 0.75 s, which already counts, so the scale is
  // 3 and not 1. It also shows that Lid's position keeps being driven after its active flag has
  // gone false.
  const Row rows[] = {
      {0.25f, {0.5f, 1, 1.5f}, 1, 22.5f, true, 0.71875f, 0.25f, 0.75f},
      {0.5f, {1.5f, 3, 4.5f}, 3, 67.5f, false, 1.03125f, 0.75f, 0.25f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.advance);
    Advance(row.advance);
    Vec3 p = box.node().localPosition();
    EXPECT_NEAR(p.x, row.position.x, 1e-5f);
    EXPECT_NEAR(p.y, row.position.y, 1e-5f);
    EXPECT_NEAR(p.z, row.position.z, 1e-5f);
    EXPECT_FLOAT_EQ(box.node().localScale().x, 5);  // other axes stay
    EXPECT_FLOAT_EQ(box.node().localScale().y, row.scaleY);
    EXPECT_FLOAT_EQ(box.node().localScale().z, 7);
    // Compares the orientations by the angle between them, since equal rotations can have
    // different quaternion or Euler components.
    EXPECT_LT(Angle(box.node().localRotation(), Quat::Euler({0, row.rotationY, 0})), 0.01f);
    EXPECT_EQ(lid.activeSelf(), row.lidActive);
    EXPECT_NEAR(lid.node().localPosition().x, row.lidX, 1e-5f);
    EXPECT_NEAR(boxTint.color.r, row.grey, 1e-5f);
    EXPECT_NEAR(boxTint.color.b, row.grey, 1e-5f);
    EXPECT_FLOAT_EQ(boxTint.color.a, 1);
    EXPECT_FLOAT_EQ(lidTint.color.g, 0.4f);  // alpha leaves the colour
    EXPECT_NEAR(lidTint.color.a, row.lidAlpha, 1e-5f);
  }
  EXPECT_EQ(animator.currentStateName(), "Show");
}

TEST_F(AnimatorTest, ChangesDuringAnEventDoNotBreakThePass) {
  // Each animator calls Fire twice at its start; the first call of the first one acts.
  const auto controller = FromText(R"({"states": [{"name": "S", "clip": {"length": 1, "events": [
      {"normalizedTime": 0, "method": "Fire"}, {"normalizedTime": 0, "method": "Fire"}]}}]})");
  const auto other = FromText(R"({"states": [{"name": "Other"}]})");
  struct Case {
    const char* name;
    std::function<void(Object& a, Animator& animatorA, Object& b, Animator& animatorB)> act;
    int expectedFiresA;
    int expectedFiresB;
  };
  // The counts rely on `a` being advanced before `b`. An action that stops A's own animator or
  // controller cancels its second event, giving 1 and 2. An action against B takes effect before
  // B's turn in the same pass, giving 2 and 0.
  const Case cases[] = {
      {"destroys its own object", [](Object& a, Animator&, Object&, Animator&) { a.Destroy(); }, 1, 2},
      {"disables its own animator", [](Object&, Animator& animator, Object&, Animator&) { animator.SetEnabled(false); }, 1, 2},
      {"switches its controller",
       [&other](Object&, Animator& animator, Object&, Animator&) { animator.SetController(other); }, 1, 2},
      {"deactivates the next animator's object", [](Object&, Animator&, Object& b, Animator&) { b.SetActive(false); }, 2, 0},
      {"destroys the next animator", [](Object&, Animator&, Object&, Animator& animator) { animator.Destroy(); }, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object& a = world().CreateObject("a");
    Object& b = world().CreateObject("b");
    AnimatorTestProbe& probeA = a.AddComponent<AnimatorTestProbe>();
    AnimatorTestProbe& probeB = b.AddComponent<AnimatorTestProbe>();
    Animator& animatorA = AddAnimator(a, controller);
    Animator& animatorB = AddAnimator(b, controller);
    // `acted` lives in the mutable closure, so only the first of the two Fire calls acts and the
    // second is merely counted. The objects are captured by reference, which holds because this
    // iteration removes them before it ends.
    probeA.action = [&, act = c.act, acted = false]() mutable {
      if (acted) return;
      acted = true;
      act(a, animatorA, b, animatorB);
    };
    Advance(0.1f);
    EXPECT_EQ(probeA.fires, c.expectedFiresA);
    EXPECT_EQ(probeB.fires, c.expectedFiresB);
    // In the first case `a` was already destroyed by its own event. The reference is still valid
    // because no frame has run since, and a repeated Destroy must do no harm.
    a.Destroy();
    b.Destroy();
    world().Frame(0.02f);  // the destroyed go; the next pass must not touch them
    Advance(0.1f);
  }
  // No case may leave an entry behind, including those whose animator was disabled or destroyed in
  // the middle of a pass.
  EXPECT_EQ(world().animation().animatorCount(), 0);
}

TEST_F(AnimatorTest, OnlyEnabledAnimatorsOnActiveObjectsAdvanceAndEnablingStartsOver) {
  // Three levels, so that switching off the grandparent shows the animator obeying inherited
  // activity and not just its own object's flag.
  Object& parent = world().CreateObject("parent");
  Object& door = world().CreateObject("door", &parent.node());
  Object& lid = world().CreateObject("Lid", &door.node());
  Animator& animator = AddAnimator(door, Load("Switch"));
  animator.SetBool("Open", true);
  Advance(0.25f);
  ASSERT_EQ(animator.currentStateName(), "Opened");
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.25f);
  EXPECT_LT(Angle(lid.node().localRotation(), Quat::Euler({22.5f, 0, 0})), 0.01f);

  animator.SetEnabled(false);
  Advance(0.25f);
  // Disabling freezes the time where it was; it is the enabling below that resets the state and
  // the parameters.
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.25f);
  animator.SetEnabled(true);
  EXPECT_EQ(animator.currentStateName(), "Closed");
  EXPECT_FALSE(animator.GetBool("Open"));

  animator.SetBool("Open", true);
  parent.SetActive(false);
  Advance(0.25f);
  // "Open" was set before the parent went inactive, so an animator that still advanced would have
  // moved to Opened here.
  EXPECT_EQ(animator.currentStateName(), "Closed");
  parent.SetActive(true);
  // Set again because becoming active starts the animator over, and earlier parameter values do
  // not carry across a restart.
  animator.SetBool("Open", true);
  Advance(0.25f);
  EXPECT_EQ(animator.currentStateName(), "Opened");
}

TEST_F(AnimatorTest, BadParameterUseWarnsOnceNamingParameterAndController) {
  Object& door = world().CreateObject("door");
  world().CreateObject("Lid", &door.node());
  Animator& animator = AddAnimator(door, Load("Switch"));
  LogCapture log;
  animator.SetBool("Opne", true);
  // The same mistake twice on purpose: the count below proves that only the first one is logged.
  animator.SetBool("Opne", true);
  EXPECT_EQ(LinesContaining(log, "no parameter \"Opne\""), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "controller \"Switch\" has no parameter \"Opne\""));
  EXPECT_FALSE(animator.HasParameter("Opne"));
  EXPECT_TRUE(animator.HasParameter("Open"));

  animator.SetTrigger("Open");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "parameter \"Open\" of controller \"Switch\" is a bool, not a trigger"));
  // Heat is a float holding 1, so a converting read would give 1. A read through the wrong type
  // yields 0 and leaves the value alone, as the next line shows.
  EXPECT_EQ(animator.GetInteger("Heat"), 0);
  EXPECT_FLOAT_EQ(animator.GetFloat("Heat"), 1.0f);
  animator.SetBool(99, true);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no parameter with id 99"));
  Advance(0.1f);
  // None of the misuse above had an effect. In particular, SetTrigger on the bool "Open" did not
  // open the door.
  EXPECT_EQ(animator.currentStateName(), "Closed");

  Object& bare = world().CreateObject("bare");
  Animator& empty = bare.AddComponent<Animator>();
  // Without a controller, setters are ignored, getters return defaults and a pass leaves the state
  // name empty; the only trace is a warning that names the object.
  empty.SetTrigger("Eat");
  EXPECT_FALSE(empty.GetBool("Hide"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Animator on \"bare\" has no controller"));
  Advance(0.1f);
  EXPECT_EQ(empty.currentStateName(), "");
}

TEST_F(AnimatorTest, MissingTargetsAndReceiversWarnOnce) {
  auto controller = FromText(R"({"states": [{"name": "S", "loop": true, "clip": {"length": 0.5,
      "tracks": [{"path": "Ghost", "property": "position.x", "keys": [{"time": 0, "value": 1}]},
                 {"property": "alpha", "keys": [{"time": 0, "value": 1}]}],
      "events": [{"normalizedTime": 0.5, "method": "Nope"}]}}]})");
  LogCapture log;
  Object& object = world().CreateObject("thing");
  Animator& animator = AddAnimator(object, controller);
  // Ten steps of 0.2 s play the 0.5 s loop four times, so the missing child, colour target and
  // method are each met repeatedly.
  Advance(0.2f, 10);
  // A restart begins the state again but must not bring the warnings back, so the totals below
  // stay at 1 after both runs.
  animator.SetEnabled(false);
  animator.SetEnabled(true);
  Advance(0.2f, 10);
  EXPECT_EQ(LinesContaining(log, "no child \"Ghost\""), 1);
  EXPECT_EQ(LinesContaining(log, "has no component with an animatable colour"), 1);
  EXPECT_EQ(LinesContaining(log, "publishes a method \"Nope\""), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "controller \"Inline\""));
}

}  // namespace
}  // namespace engine
