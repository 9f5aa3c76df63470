/*
 * Checks how objects look up components on themselves, below and above, and how components come
 * and go while the world runs. Make builds small trees in which each Tagged component carries a
 * label, and Labels turns a search result into a list of strings, so one comparison covers both
 * which components were found and in what order. The run-time test instead steps the world with
 * Frame, because destroyed components are released only when a frame ends.
 */
#include "engine/object.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/world.h"

namespace engine {
namespace {

struct Tagged : Component {
  std::string label;
};
// Never attached to an object, so a search for it has to come back empty.
struct Other : Component {};

class ObjectTest : public ::testing::Test {
 protected:
  ObjectTest() : dataDir_(std::filesystem::temp_directory_path() / ("ember-object-" + std::to_string(::getpid()))) {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = dataDir_;
    world_ = std::make_unique<World>(s);
  }
  ~ObjectTest() override {
    // The world goes before its data folder is deleted, so nothing in it can still be using the
    // files.
    world_.reset();
    std::filesystem::remove_all(dataDir_);
  }
  // Without a label the object gets no Tagged at all, which gives the searches an object to pass
  // over.
  Object& Make(const char* name, Object* parent, const char* label = nullptr) {
    Object& o = world_->CreateObject(name, parent ? &parent->node() : nullptr);
    if (label != nullptr) o.AddComponent<Tagged>().label = label;
    return o;
  }
  static std::vector<std::string> Labels(const std::vector<Tagged*>& found) {
    std::vector<std::string> out;
    for (const Tagged* t : found) out.push_back(t->label);
    return out;
  }
  std::filesystem::path dataDir_;
  std::unique_ptr<World> world_;
};

// root(r) -> a(a1, a2 disabled) -> a/deep(d); root -> off [inactive](o) -> off/under(u); root -> b
TEST_F(ObjectTest, FindsComponentsOnItselfAndBelowDepthFirstActiveOrAll) {
  Object& root = Make("root", nullptr, "r");
  Object& a = Make("a", &root, "a1");
  a.AddComponent<Tagged>().label = "a2";
  // Index 1 is a2, since components are listed in the order they were added.
  a.GetComponents<Tagged>()[1]->SetEnabled(false);  // a disabled component still counts
  Make("deep", &a, "d");
  Object& off = Make("off", &root, "o");
  Make("under", &off, "u");
  Object& b = Make("b", &root);
  off.SetActive(false);

  struct Case {
    const char* what;
    Object* from;
    bool includeInactive;
    std::vector<std::string> all;
  } cases[] = {
      {"active only, from the root", &root, false, {"r", "a1", "a2", "d"}},
      {"everything, from the root", &root, true, {"r", "a1", "a2", "d", "o", "u"}},
      {"from an inactive object", &off, false, {}},
      {"from an inactive object, inactive included", &off, true, {"o", "u"}},
      {"from an object without any below", &b, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Labels(c.from->GetComponentsInChildren<Tagged>(c.includeInactive)), c.all) << c.what;
    Tagged* first = c.from->GetComponentInChildren<Tagged>(c.includeInactive);
    // The single search has to agree with the front of the full list, and give null exactly where
    // that list is empty.
    EXPECT_EQ(first ? first->label : "", c.all.empty() ? "" : c.all.front()) << c.what;
  }
  EXPECT_EQ(root.GetComponentInChildren<Other>(true), nullptr);
  // b has no Tagged, so the search climbs to root; deep below has its own, so there it stops at
  // the starting object.
  EXPECT_EQ(b.GetComponentInParent<Tagged>()->label, "r");
  EXPECT_EQ(root.FindChild("a/deep")->GetComponentInParent<Tagged>()->label, "d");
  EXPECT_EQ(root.FindChild("a/nowhere"), nullptr);
}

TEST_F(ObjectTest, ComponentsAddedAndRemovedAtRunTime) {
  Object& o = Make("o", nullptr);
  world_->Frame(0.02f);
  Tagged& added = o.AddComponent<Tagged>();
  EXPECT_TRUE(added.isActiveAndEnabled());  // created and enabled inside the call
  EXPECT_EQ(o.GetComponent<Tagged>(), &added);
  // The Ref tells destroyed from freed: it still holds after Destroy and turns false once the
  // frame has ended.
  Ref<Tagged> ref(&added);
  added.Destroy();
  EXPECT_EQ(o.GetComponent<Tagged>(), nullptr);  // gone for finds at once, freed at the end of the frame
  EXPECT_TRUE(ref);
  world_->Frame(0.02f);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(o.components().empty());
}

}  // namespace
}  // namespace engine
