/*
 * Tests the walk that looks through a type's field descriptions for nested GameplayData records
 * and logs an error for each one. One test runs the component in a world and expects no report;
 * the other passes a hand-described Holder straight to the walk and counts the reports.
 */
#include "gameplay/class_property_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"

// Friend of the reader: reaches its private walk.
class ClassPropertyReaderTest : public ::testing::Test {
 protected:
  // Friendship is not inherited by the classes TEST_F derives from this fixture, so the tests
  // reach the private walk through this forwarder.
  static void ReadProperty(const void* object, const ClassDescription& type) {
    ClassPropertyReader::ReadProperty(object, type);
  }
  spine_testing::SpineWorld world;
};

namespace {

// A record that nests progress records directly, one level down, and behind a pointer.
struct Wrapper {
  GameplayData inner;
};
struct Holder {
  int level = 0;
  GameplayData record;
  Wrapper wrapper;
  std::shared_ptr<Wrapper> maybe;
};

const FieldDescription WRAPPER_FIELDS[] = {
    {"inner", "GameplayData", &GameplayDataDescription(),
     [](const void* o) -> const void* { return &static_cast<const Wrapper*>(o)->inner; }},
};
const ClassDescription WRAPPER{"Wrapper", WRAPPER_FIELDS};
// Each function turns a pointer to the owner into one to the nested value. The one for "maybe"
// gives null while the pointer is empty, and the walk has to cope with that.
const FieldDescription HOLDER_FIELDS[] = {
    {"level", "int"},
    {"record", "GameplayData", &GameplayDataDescription(),
     [](const void* o) -> const void* { return &static_cast<const Holder*>(o)->record; }},
    {"wrapper", "Wrapper", &WRAPPER, [](const void* o) -> const void* { return &static_cast<const Holder*>(o)->wrapper; }},
    {"maybe", "Wrapper", &WRAPPER,
     [](const void* o) -> const void* { return static_cast<const Holder*>(o)->maybe.get(); }},
};
const ClassDescription HOLDER{"Holder", HOLDER_FIELDS};

}  // namespace

TEST_F(ClassPropertyReaderTest, ReadingAFreshRecordAtStartLogsNothing) {
  // Makes sure the silence below does not come from an empty description.
  EXPECT_EQ(GameplayDataDescription().fields.size(), 6u);
  engine::LogCapture log;
  world->CreateObject("Reader").AddComponent<ClassPropertyReader>();
  world->Frame(0.02f);
  EXPECT_FALSE(log.Contains("GameplayData Detected"));
}

TEST_F(ClassPropertyReaderTest, EveryNestedRecordIsReportedAsAnError) {
  // Without a pointee, record and wrapper.inner give 2 reports; with one, maybe->inner adds a
  // third.
  const struct {
    bool withPointee;
    int reports;
  } cases[] = {{false, 2}, {true, 3}};
  for (const auto& c : cases) {
    Holder holder;
    if (c.withPointee) holder.maybe = std::make_shared<Wrapper>();
    engine::LogCapture log;
    ReadProperty(&holder, HOLDER);
    EXPECT_EQ(log.Count("GameplayData Detected"), c.reports) << c.withPointee;
    // Equal to the total line count, so the walk logs nothing besides the reports.
    EXPECT_EQ(static_cast<int>(log.lines().size()), c.reports);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GameplayData Detected"));
  }
}
