#include "engine/component_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/type_registry.h"
#include "engine/world.h"
#include "support/register_once.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

std::vector<std::string>* calls = nullptr;  // what the hooks below record, in call order

void Record(const std::string& label, const char* hook) {
  if (calls != nullptr) calls->push_back(label + "." + hook);
}

// Its hooks are public: the class's loop calls them by name.
struct Open : Component {
  Open() = default;
  explicit Open(int order) : order(order) {}
  std::string label;
  int order = 0;
  int frames = 0;
  int ExecutionOrder() const override { return order; }
  void OnPhysicsStep() override { Record(label, "step"); }
  void OnFrame() override {
    ++frames;
    Record(label, "frame");
  }
  void OnAfterFrame() override { Record(label, "after"); }
};

// Its hooks are protected, as the game's are: the class's loop calls them virtually.
class Closed : public Component {
 public:
  std::string label;

 protected:
  void OnPhysicsStep() override { Record(label, "step"); }
  void OnFrame() override { Record(label, "frame"); }
  void OnAfterFrame() override { Record(label, "after"); }
};

// Made on the heap and attached, as loaders of unregistered data do.
struct Loose : Component {
  std::string label;
  void OnPhysicsStep() override { Record(label, "step"); }
  void OnFrame() override { Record(label, "frame"); }
  void OnAfterFrame() override { Record(label, "after"); }
};

struct Registered : Component {
  int value = 0;
  void OnFrame() override { ++value; }
  static void Describe(TypeBuilder<Registered>& b) { b.Field<&Registered::value>("value"); }
};
class ComponentBlocksTest : public ::testing::Test {
 protected:
  ComponentBlocksTest() {
    test_support::RegisterOnce<Registered>("Registered");
    calls = &recorded_;
  }
  ~ComponentBlocksTest() override { calls = nullptr; }
  WorldSettings Settings() {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = folder_.path();
    return s;
  }
  test_support::TempFolder folder_{"ember-blocks"};
  std::vector<std::string> recorded_;
};

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// How many of the components follow the one before them directly in memory.
template <class T>
std::size_t SideBySide(const std::vector<T*>& made) {
  std::size_t count = 0;
  for (std::size_t i = 1; i < made.size(); ++i) count += Address(made[i]) == Address(made[i - 1]) + sizeof(T) ? 1 : 0;
  return count;
}

TEST_F(ComponentBlocksTest, ManyAddsOfOneClassKeepEveryAddressAndLieSideBySide) {
  World world(Settings());
  constexpr int COUNT = 3000;
  std::vector<Open*> made;
  std::vector<Ref<Open>> refs;
  for (int i = 0; i < COUNT; ++i) {
    Object& o = world.CreateObject("o" + std::to_string(i));
    Open& c = o.AddComponent<Open>();
    made.push_back(&c);
    refs.emplace_back(&c);
  }
  for (int i = 0; i < COUNT; ++i) {
    ASSERT_EQ(refs[i].get(), made[i]) << i;
    ASSERT_EQ(world.objects()[static_cast<std::size_t>(i)]->GetComponent<Open>(), made[i]) << i;
  }
  // Chunks hold 8 and then twice as many each time: only a chunk's first slot may not follow
  // the last one.
  EXPECT_GE(SideBySide(made), COUNT - 16u);
  world.Frame(0.02f);
  for (Open* c : made) ASSERT_EQ(c->frames, 1);
}

TEST_F(ComponentBlocksTest, CopiesOfARegisteredClassAreMadeInItsBlocks) {
  World world(Settings());
  Object& original = world.CreateObject("original");
  original.AddComponent<Registered>().value = 7;
  std::vector<Registered*> copies;
  for (int i = 0; i < 100; ++i) copies.push_back(world.Instantiate(original)->GetComponent<Registered>());
  EXPECT_GE(SideBySide(copies), 90u);
  world.Frame(0.02f);
  for (Registered* c : copies) ASSERT_EQ(c->value, 8);
}

// Every hook runs lower orders first, then in creation order, across classes stored by class,
// classes whose hooks are protected and components made on the heap alike.
TEST_F(ComponentBlocksTest, EveryPerStepHookKeepsTheOrderAcrossClassesAndHowTheyWereMade) {
  World world(Settings());
  world.time().SetFixedDeltaTime(0.02f);
  auto open = [&](const char* label, int order = 0) {
    world.CreateObject(label).AddComponent<Open>(order).label = label;
  };
  auto closed = [&](const char* label) { world.CreateObject(label).AddComponent<Closed>().label = label; };
  auto loose = [&](const char* label) {
    auto c = std::make_unique<Loose>();
    c->label = label;
    std::vector<std::unique_ptr<Object>> batch;
    batch.push_back(std::make_unique<Object>(world, label));
    batch.back()->AttachUncreated(std::move(c));
    world.Enter(std::move(batch), nullptr);
  };
  open("a1");
  closed("c1");
  open("a2");
  open("a3");
  loose("h1");
  closed("c2");
  open("early", -1);
  open("a4");
  open("late", 1);
  world.Frame(0.02f);
  const std::vector<std::string> order = {"early", "a1", "c1", "a2", "a3", "h1", "c2", "a4", "late"};
  std::vector<std::string> expected;
  for (const char* hook : {"step", "frame", "after"}) {
    for (const std::string& label : order) expected.push_back(label + "." + hook);
  }
  EXPECT_EQ(recorded_, expected);
}

// Destroys, switches off or adds components of its own class from its per-frame hook.
struct Meddler : Component {
  std::string label;
  Meddler* destroyNext = nullptr;
  Meddler* disableNext = nullptr;
  bool addOne = false;
  std::vector<Meddler*>* added = nullptr;
  void OnFrame() override {
    Record(label, "frame");
    if (destroyNext != nullptr) destroyNext->object().Destroy();
    if (disableNext != nullptr) disableNext->SetEnabled(false);
    if (addOne) {
      Meddler& c = world().CreateObject("new").AddComponent<Meddler>();
      c.label = "new";
      added->push_back(&c);
    }
    destroyNext = disableNext = nullptr;
    addOne = false;
  }
};

TEST_F(ComponentBlocksTest, DestroyingSwitchingOffAndAddingDuringAPassFollowTheLivenessRules) {
  World world(Settings());
  std::vector<Meddler*> m;
  std::vector<Meddler*> added;
  for (const char* label : {"m0", "m1", "m2", "m3", "m4"}) {
    Meddler& c = world.CreateObject(label).AddComponent<Meddler>();
    c.label = label;
    c.added = &added;
    m.push_back(&c);
  }
  m[0]->destroyNext = m[1];  // destroyed later this frame: still called in this pass
  m[0]->disableNext = m[2];  // switched off: not called from now on
  m[3]->addOne = true;       // made during the pass: called from the next pass
  Ref<Meddler> destroyed(m[1]);
  const std::uintptr_t destroyedSlot = Address(m[1]);
  world.Frame(0.02f);
  EXPECT_EQ(recorded_, (std::vector<std::string>{"m0.frame", "m1.frame", "m3.frame", "m4.frame"}));
  EXPECT_FALSE(destroyed);
  ASSERT_EQ(added.size(), 1u);

  // The destroyed one's slot is reused by the next of its class; its handle stays empty.
  Meddler& reuse = world.CreateObject("reuse").AddComponent<Meddler>();
  reuse.label = "reuse";
  EXPECT_EQ(Address(&reuse), destroyedSlot);
  EXPECT_FALSE(destroyed);
  recorded_.clear();
  world.Frame(0.02f);
  EXPECT_EQ(recorded_, (std::vector<std::string>{"m0.frame", "m3.frame", "m4.frame", "new.frame", "reuse.frame"}));
}

TEST_F(ComponentBlocksTest, TwoWorldsKeepTheirOwnBlocksAndOneOutlivesTheOther) {
  auto first = std::make_unique<World>(Settings());
  World second(Settings());
  std::vector<Open*> ofFirst;
  std::vector<Open*> ofSecond;
  std::vector<Ref<Open>> firstRefs;
  for (int i = 0; i < 40; ++i) {
    Open& a = first->CreateObject("a").AddComponent<Open>();
    Open& b = second.CreateObject("b").AddComponent<Open>();
    ofFirst.push_back(&a);
    ofSecond.push_back(&b);
    firstRefs.emplace_back(&a);
  }
  // Made in turn, yet each world's lie side by side.
  EXPECT_GE(SideBySide(ofFirst), 36u);
  EXPECT_GE(SideBySide(ofSecond), 36u);
  first->Frame(0.02f);
  for (Open* c : ofSecond) ASSERT_EQ(c->frames, 0);
  first.reset();
  for (const Ref<Open>& ref : firstRefs) ASSERT_FALSE(ref);
  second.Frame(0.02f);
  for (Open* c : ofSecond) ASSERT_EQ(c->frames, 1);
}

}  // namespace
}  // namespace engine
