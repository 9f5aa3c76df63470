/*
 * Checks how a world copies object trees, both from template files and from live objects. A probe
 * component with a text field and two references sits on objects in these trees, and the tests
 * look at where the copied references lead: a target inside the tree must be swapped for its
 * counterpart in the copy, a target outside must stay the same. The probe's counters show whether
 * OnCreate and OnEnable have run by the time Instantiate returns. Another test goes through
 * templates that must be refused at load and compares the logged line word for word.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/log.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "scene_fixture_test.h"
#include "support/register_once.h"

namespace engine {
namespace {

// The field table built by Describe decides what a copy carries over. The counters stay out of it,
// so in a copy they start at 0 and count that copy's own callbacks.
struct TemplateProbe : Component {
  std::string label;
  Ref<Object> target;
  Ref<TemplateProbe> partner;
  int hidden = 0;  // not in the field table: a copy does not get it
  int created = 0;
  int enabledCount = 0;
  void OnCreate() override { ++created; }
  void OnEnable() override { ++enabledCount; }
  static void Describe(TypeBuilder<TemplateProbe>& t) {
    t.Field<&TemplateProbe::label>("label").Field<&TemplateProbe::target>("target").Field<&TemplateProbe::partner>(
        "partner");
  }
};
// Has no Describe and is never registered, so the copier has nothing to rebuild it from.
struct Unregistered : Component {};

class TemplateTest : public SceneFixtureTest {
 protected:
  // googletest builds a new fixture for each test, so this call is repeated within one process and
  // has to tolerate that.
  TemplateTest() { test_support::RegisterOnce<TemplateProbe>("TemplateProbe"); }
};

TEST_F(TemplateTest, CopiesPointInsideTheirOwnTree) {
  std::shared_ptr<const Template> pickup = world_.LoadTemplate("Pickup");
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(world_.LoadTemplate("Pickup"), pickup);  // loaded once
  Object* a = world_.Instantiate(*pickup);
  Object* b = world_.Instantiate(*pickup);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both copies go through the same checks: a reference still leading into the other copy would
  // fail the pointer comparisons.
  for (Object* copy : {a, b}) {
    Object* glow = copy->FindChild("Glow");
    ASSERT_NE(glow, nullptr);
    auto* rootProbe = copy->GetComponent<TemplateProbe>();
    auto* glowProbe = glow->GetComponent<TemplateProbe>();
    EXPECT_EQ(copy->name(), "Pickup");
    EXPECT_EQ(copy->tag(), "Pickup");
    EXPECT_EQ(copy->layer(), 3);
    EXPECT_EQ(rootProbe->label, "root");
    EXPECT_EQ(rootProbe->target.get(), glow);
    EXPECT_EQ(rootProbe->partner.get(), glowProbe);
    EXPECT_EQ(glowProbe->target.get(), copy);
    EXPECT_EQ(glowProbe->partner.get(), rootProbe);  // by the root's object id
    // Created and enabled during the call; the inactive child's component waits.
    EXPECT_EQ(rootProbe->created, 1);
    EXPECT_EQ(rootProbe->enabledCount, 1);
    EXPECT_EQ(glow->FindChild("Spark")->GetComponent<TemplateProbe>()->created, 0);
  }
  EXPECT_NE(a->FindChild("Glow"), b->FindChild("Glow"));
}

TEST_F(TemplateTest, CopyUnderAParentKeepsItsLocalPose) {
  Object& shelf = world_.CreateObject("Shelf");
  shelf.node().SetLocalPosition({5, 0, 0});
  Object* copy = world_.Instantiate(*world_.LoadTemplate("Pickup"), &shelf.node());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->node().parent(), &shelf.node());
  // The shelf stands at (5, 0, 0) and the template's root keeps its local (0, 1, 0), which adds up
  // to (5, 1, 0). Glow lies another 0.5 higher.
  EXPECT_EQ(copy->node().position(), (Vec3{5, 1, 0}));
  EXPECT_EQ(copy->FindChild("Glow")->node().position(), (Vec3{5, 1.5f, 0}));
}

TEST_F(TemplateTest, TemplateInsideATemplateIsCopiedWhole) {
  Object* crate = world_.Instantiate(*world_.LoadTemplate("Crate"));
  ASSERT_NE(crate, nullptr);
  Object* bonus = crate->FindChild("Bonus");
  ASSERT_NE(bonus, nullptr);
  EXPECT_EQ(bonus->node().localPosition(), (Vec3{2, 0, 0}));
  // References of the inner template are remapped too: this one has to reach the Glow that was
  // copied along with this Bonus.
  EXPECT_EQ(bonus->GetComponent<TemplateProbe>()->target.get(), bonus->FindChild("Glow"));
}

// One refused template: the name given to LoadTemplate and the text expected after the
// "LoadTemplate: " prefix.
struct BadTemplate {
  const char* name;
  const char* message;
};

// Problems are found when the template is loaded, never when it is copied.
TEST_F(TemplateTest, BadTemplatesFailToLoadWithTheirMessage) {
  // Errors of nested loads chain from the outside in: LoopA names the field that asked for LoopB,
  // then comes LoopB's field that asked for LoopA, and last the cycle itself. The final two
  // entries are refused as names, so their messages start with the name and not with a file path.
  const BadTemplate cases[] = {
      {"Nowhere", "templates/Nowhere.json: cannot open the file"},
      {"Empty", "templates/Empty.json: line 1, column 13: $.objects: a template has exactly one root object; the list is empty"},
      {"TwoRoots",
       "templates/TwoRoots.json: line 1, column 29: $.objects[1]: a template has exactly one root object and this is a second one "
       "(give it a \"parent\")"},
      {"LoopA",
       "templates/LoopA.json: line 1, column 51: $.objects[1].template: cannot load template \"LoopB\": "
       "templates/LoopB.json: line 1, column 51: $.objects[1].template: cannot load template \"LoopA\": templates/LoopA.json: the template contains itself "
       "(LoopA -> LoopB -> LoopA)"},
      {"WrongPartner",
       "templates/WrongPartner.json: line 1, column 105: $.objects[0].components[0].fields.partner: the object with id 2 (at "
       "$.objects[1]) has no component of the field's type"},
      {"../scenes/First", "\"../scenes/First\" is not a template name (a file name under templates/, without .json)"},
      {"/etc/passwd", "\"/etc/passwd\" is not a template name (a file name under templates/, without .json)"},
  };
  for (const BadTemplate& c : cases) {
    // A new capture for each case keeps lines of earlier cases out of the count below.
    LogCapture log;
    EXPECT_EQ(world_.LoadTemplate(c.name), nullptr) << c.name;
    // One line even for LoopA, where two files are involved: the inner failure travels up inside
    // the text and is not logged separately.
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[0].text, std::string("LoadTemplate: ") + c.message);
  }
}

TEST_F(TemplateTest, LiveCopyRemapsInsideReferencesAndKeepsOutsideOnes) {
  Object& outside = world_.CreateObject("Outside");
  Object& root = world_.CreateObject("Cart");
  root.SetTag("Cart");
  root.SetLayer(5);
  root.node().SetLocalPosition({1, 0, 0});
  Object& wheel = world_.CreateObject("Wheel", &root.node());
  Object& off = world_.CreateObject("Off", &root.node());
  off.SetActive(false);
  auto& rootProbe = root.AddComponent<TemplateProbe>();
  auto& wheelProbe = wheel.AddComponent<TemplateProbe>();
  rootProbe.label = "cart";
  // Not the default, so a copy that took over fields outside the table would show 9 where 0 is
  // expected.
  rootProbe.hidden = 9;
  rootProbe.target = Ref<Object>(&outside);
  // This reference goes down the tree and the wheel's target goes up. Whichever object is copied
  // first, one of the two names an object whose copy comes later.
  rootProbe.partner = Ref<TemplateProbe>(&wheelProbe);
  wheelProbe.target = Ref<Object>(&root);
  // The copy has to take over the disabled state before OnEnable could run, hence the enabledCount
  // of 0 expected below.
  wheelProbe.SetEnabled(false);
  root.AddComponent<Unregistered>();

  LogCapture log;
  Object* copy = world_.Instantiate(root);
  ASSERT_NE(copy, nullptr);
  // A component that cannot be copied costs an error line and that one component, not the whole
  // copy.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "unregistered type engine::(anonymous namespace)::Unregistered"));
  EXPECT_EQ(copy->GetComponent<Unregistered>(), nullptr);

  Object* wheelCopy = copy->FindChild("Wheel");
  Object* offCopy = copy->FindChild("Off");
  ASSERT_NE(wheelCopy, nullptr);
  ASSERT_NE(offCopy, nullptr);
  EXPECT_NE(wheelCopy, &wheel);
  EXPECT_FALSE(offCopy->activeSelf());
  EXPECT_EQ(copy->tag(), "Cart");
  EXPECT_EQ(copy->layer(), 5);
  EXPECT_EQ(copy->node().localPosition(), (Vec3{1, 0, 0}));
  auto* copyProbe = copy->GetComponent<TemplateProbe>();
  auto* wheelCopyProbe = wheelCopy->GetComponent<TemplateProbe>();
  EXPECT_EQ(copyProbe->label, "cart");
  EXPECT_EQ(copyProbe->hidden, 0);
  EXPECT_EQ(copyProbe->target.get(), &outside);  // outside the tree: unchanged
  EXPECT_EQ(copyProbe->partner.get(), wheelCopyProbe);
  EXPECT_EQ(wheelCopyProbe->target.get(), copy);
  EXPECT_EQ(copyProbe->created, 1);
  EXPECT_FALSE(wheelCopyProbe->enabled());
  EXPECT_EQ(wheelCopyProbe->enabledCount, 0);
  EXPECT_EQ(rootProbe.partner.get(), &wheelProbe);  // the original is untouched
}

TEST_F(TemplateTest, CopyOfAChildBecomesARootAndSkipsWhatIsBeingDestroyed) {
  Object& root = world_.CreateObject("Root");
  Object& arm = world_.CreateObject("Arm", &root.node());
  world_.CreateObject("Hand", &arm.node());
  // No frame runs between Destroy and the copy, so the copier itself has to leave Doomed out.
  world_.CreateObject("Doomed", &arm.node()).Destroy();
  Object* copy = world_.Instantiate(arm);
  ASSERT_NE(copy, nullptr);
  // Arm hangs under Root, but no parent was passed to Instantiate, so the copy stands at the top
  // level.
  EXPECT_EQ(copy->node().parent(), nullptr);
  ASSERT_EQ(copy->node().childCount(), 1);
  EXPECT_EQ(copy->node().child(0).object().name(), "Hand");
}

}  // namespace
}  // namespace engine
