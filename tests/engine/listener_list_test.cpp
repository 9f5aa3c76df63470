/*
 * Tests a list of method calls that is read from JSON and run with Invoke. Each entry names a
 * target by id and a published method by text. ListenerTarget writes "<object>.<method>" to the
 * vector behind Heard(), ListenerOwner carries the list as a field, and the fixture builds both
 * from JSON and enters them into a World. The tests then compare Heard() for what ran and in which
 * order, and a LogCapture for what was reported.
 */
#include "engine/ui/listener_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/scene_file.h"
#include "engine/world.h"
#include "support/register_once.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

// The vector is static because the components have no link to the fixture. It outlives each test,
// so the fixture constructor has to clear it.
std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}

struct ListenerTarget : Component {
  void First() { Heard().push_back(object().name() + ".First"); }
  void Second() { Heard().push_back(object().name() + ".Second"); }
  static void Describe(TypeBuilder<ListenerTarget>& t) {
    // These strings are what "method" in the JSON is matched with, so changing one breaks the
    // lists that use it.
    t.Method<&ListenerTarget::First>("First").Method<&ListenerTarget::Second>("Second");
  }
};
struct ListenerOwner : Component {
  ListenerList onDone;
  static void Describe(TypeBuilder<ListenerOwner>& t) { t.Field<&ListenerOwner::onDone>("onDone"); }
};
class ListenerListTest : public ::testing::Test {
 protected:
  // Settings() reads data, so data has to stay declared before world. The component types must be
  // registered before a Build, since the JSON names them by these strings.
  ListenerListTest() : world(Settings()) {
    test_support::RegisterOnce<ListenerTarget>("ListenerTarget");
    test_support::RegisterOnce<ListenerOwner>("ListenerOwner");
    Heard().clear();
  }
  WorldSettings Settings() {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = data.path();
    return s;
  }
  Result<BuiltObjects> Build(const std::string& objects) {
    return BuildObjectsFromText(world, "{\"objects\": " + objects + "}", "listeners.json");
  }
  // Id 10 is the component on A, while id 2 is the object B, whose component has no id of its own.
  // A list can thus aim at a component directly or at an object on which the method is then looked
  // up.
  ListenerOwner& EnterOwner(const std::string& onDone) {
    Result<BuiltObjects> built = Build(R"([
      {"id": 1, "name": "A", "components": [{"type": "ListenerTarget", "id": 10}]},
      {"id": 2, "name": "B", "components": [{"type": "ListenerTarget"}]},
      {"id": 3, "name": "Owner", "components": [{"type": "ListenerOwner", "fields": {"onDone": )" + onDone + "}}]}]");
    // The ASSERT macros return without a value, so they cannot be used in a function that returns
    // a reference.
    EXPECT_EQ(built.error(), "");
    world.Enter(std::move(built).value(), nullptr);
    return *world.FindObject("Owner")->GetComponent<ListenerOwner>();
  }

  test_support::TempFolder data{"emberchef-listeners"};
  World world;
};

TEST_F(ListenerListTest, CallsRunInTheirOrderOnComponentsOrObjects) {
  ListenerOwner& owner = EnterOwner(
      R"([{"target": {"ref": 10}, "method": "Second"}, {"target": {"ref": 2}, "method": "First"},
          {"target": {"ref": 10}, "method": "First"}])");
  owner.onDone.Invoke("ListenerOwner.onDone");
  // The second call shows that Invoke leaves the list as it was: the same three calls run again in
  // the same order.
  owner.onDone.Invoke("ListenerOwner.onDone");
  EXPECT_EQ(Heard(), (std::vector<std::string>{"A.Second", "B.First", "A.First", "A.Second", "B.First", "A.First"}));
}

TEST_F(ListenerListTest, AnEmptyListDoesNothing) {
  LogCapture log;
  EnterOwner("[]").onDone.Invoke("ListenerOwner.onDone");
  EXPECT_TRUE(Heard().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ListenerListTest, AMissingReceiverIsSkippedWithItsPlace) {
  LogCapture log;
  ListenerOwner& owner =
      EnterOwner(R"([{"target": {"ref": 10}, "method": "First"}, {"target": {"ref": 2}, "method": "Second"}])");
  world.FindObject("A")->Destroy();
  // Runs a frame so that the destruction has taken effect before the list is invoked. The index in
  // the message is that of the failed call, and the call after it still runs.
  world.Frame(0.02f);
  owner.onDone.Invoke("Owner.onDone");
  EXPECT_EQ(Heard(), std::vector<std::string>{"B.Second"});
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Owner.onDone[0] cannot call method \"First\": the target was destroyed"));
}

TEST_F(ListenerListTest, CheckingAtLoadNamesAMethodNobodyPublishes) {
  LogCapture log;
  ListenerOwner& owner = EnterOwner(R"([{"target": {"ref": 2}, "method": "Thrid"}])");
  // The misspelt method gets through the build, whose error EnterOwner expects to be empty. This
  // separate check reports it without any call being made.
  owner.onDone.CheckReceivers("Owner.onDone");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Owner.onDone[0] cannot call method \"Thrid\": no component on \"B\" "
                                            "publishes method \"Thrid\""));
}

// The cases are a single call outside a list, a call without a method and a reference to an id
// that no object has. The message has to name the file, the field and the reason, wherever they
// stand in it.
TEST_F(ListenerListTest, MalformedListsAreRefusedWithTheirPath) {
  struct Case {
    const char* onDone;
    const char* expected;
  } cases[] = {
      {R"({"target": {"ref": 1}, "method": "First"})", "expected a list of a method call"},
      {R"([{"target": {"ref": 1}}])", "[0]: expected {\"target\""},
      {R"([{"target": {"ref": 99}, "method": "First"}])", "[0]: target:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onDone);
    std::string error =
        Build(std::string(R"([{"id": 1, "name": "O", "components": [{"type": "ListenerOwner", "fields": {"onDone": )") +
              c.onDone + "}}]}]")
            .error();
    EXPECT_NE(error.find("listeners.json"), std::string::npos) << error;
    EXPECT_NE(error.find("onDone"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

TEST_F(ListenerListTest, ACopiedTreeCallsItsOwnCopies) {
  Result<BuiltObjects> built = Build(R"([
    {"id": 1, "name": "Root", "components": [{"type": "ListenerOwner", "fields": {"onDone": [
      {"target": {"ref": 2}, "method": "First"}]}}]},
    {"id": 2, "name": "Child", "parent": 1, "components": [{"type": "ListenerTarget"}]}])");
  ASSERT_EQ(built.error(), "");
  Object* root = world.Enter(std::move(built).value(), nullptr);
  ASSERT_NE(root, nullptr);
  Object* copy = world.Instantiate(*root);
  // Both names are changed after the copy, and the target reads its object's name when it is
  // called. If the copied list still pointed at the first tree, "Child.First" would be heard
  // instead.
  copy->SetName("Copy");
  copy->FindChild("Child")->SetName("CopiedChild");
  copy->GetComponent<ListenerOwner>()->onDone.Invoke("Copy.onDone");
  EXPECT_EQ(Heard(), std::vector<std::string>{"CopiedChild.First"});
}

}  // namespace
}  // namespace engine
