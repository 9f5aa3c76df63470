/*
 * Checks how scene text becomes objects, from good files to the exact wording of each error.
 * BuildObjectsFromText parses the text and returns a batch that still lies outside the world, or
 * one message. World::Enter then takes the batch over, and only there do components get their
 * OnCreate call, so tests can inspect objects both before and after that step. SceneProbe and
 * SceneMarker are the component types the texts refer to by registered name. Bad inputs run
 * through one parameterized test fed from a table, and the last test reads the published fields
 * back as text.
 */
#include "engine/scene_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/type_registry.h"
#include "engine/world.h"
#include "scene_fixture_test.h"
#include "support/register_once.h"

namespace engine {
namespace {

// A component with a field of every kind the reader decodes.
struct SceneProbe : Component {
  // The default differs from zero so that a field left out of a file can be told from one that was
  // cleared: the first child gives no speed and must still read 1.
  float speed = 1;
  int count = 0;
  bool flag = false;
  std::string label;
  Vec3 offset;
  Quat turn;
  Color tint;
  std::vector<int> steps;
  // Accepts the id of an object only. An id that belongs to a component is refused with "the field
  // wants an object".
  Ref<Object> target;
  // Accepts the component's own id, or the id of an object that carries exactly one SceneProbe.
  // With none or two of them on that object the reference is an error.
  Ref<SceneProbe> buddy;
  // With the base type as target, a component of another type fits too; the first test points it
  // at a SceneMarker.
  Ref<Component> anything;
  // Counts OnCreate calls. It is left out of Describe, so a file cannot set it and the field
  // tables do not list it.
  int created = 0;
  void OnCreate() override { ++created; }
  static void Describe(TypeBuilder<SceneProbe>& t) {
    // The order of this chain is visible outside: the "accepted" list in the unknown field message
    // and the field table test both expect the fields in this sequence. Adding, renaming or moving
    // a field means updating both expectations.
    t.Field<&SceneProbe::speed>("speed")
        .Field<&SceneProbe::count>("count")
        .Field<&SceneProbe::flag>("flag")
        .Field<&SceneProbe::label>("label")
        .Field<&SceneProbe::offset>("offset")
        .Field<&SceneProbe::turn>("turn")
        .Field<&SceneProbe::tint>("tint")
        .Field<&SceneProbe::steps>("steps")
        .Field<&SceneProbe::target>("target")
        .Field<&SceneProbe::buddy>("buddy")
        .Field<&SceneProbe::anything>("anything");
  }
};
// Describes no fields, which yields the "it has no fields" message when a file sets one. It also
// serves as the component of the wrong type for a buddy reference.
struct SceneMarker : Component {};
class SceneFileTest : public SceneFixtureTest {
 protected:
  // The base class has already built world_ when this body runs, and no file has been read yet, so
  // the names are known before a test builds anything. GoogleTest constructs a new fixture for
  // each test, so the same two registrations are requested many times in one process and have to
  // tolerate repetition.
  SceneFileTest() {
    test_support::RegisterOnce<SceneProbe>("SceneProbe");
    test_support::RegisterOnce<SceneMarker>("SceneMarker");
  }
};

// References in this text run both ways: object 1 refers to objects 2 and 3, which are listed
// after it, and object 2 refers back to component 11. References may therefore point forward,
// whereas a parent must be listed before its children.
TEST_F(SceneFileTest, ReadsObjectsHierarchyAndEveryFieldKind) {
  Result<BuiltObjects> built = BuildObjectsFromText(world_, R"({"objects": [
    {"id": 1, "name": "Root", "tag": "Player", "layer": 8, "position": [1, 2, 3], "rotation": [0, 90, 0],
     "scale": [2, 2, 2], "components": [
      {"type": "SceneProbe", "id": 11, "fields": {
        "speed": 2.5, "count": 7, "flag": true, "label": "hi", "offset": [1, 0, -1], "turn": [0, 0, 90],
        "tint": "#ff000080", "steps": [3, 1, 2], "target": {"ref": 3}, "buddy": {"ref": 2}, "anything": {"ref": 12}}},
      {"type": "SceneMarker", "id": 12, "enabled": false}]},
    {"id": 2, "name": "First child", "parent": 1, "active": false, "components": [
      {"type": "SceneProbe", "fields": {"target": null, "buddy": {"ref": 11}}}]},
    {"id": 3, "name": "Second child", "parent": 1}
  ]})", "scenes/Test.json");
  // A successful result has an empty error. Comparing the text instead of a flag prints the
  // reader's message when the build fails, and the ASSERT stops the test before built is
  // dereferenced.
  ASSERT_EQ(built.error(), "");
  ASSERT_EQ(built->size(), 3u);
  // The batch keeps file order, so the indexes 0, 1 and 2 match the ids 1, 2 and 3 in the text.
  Object& root = *(*built)[0];
  Object& first = *(*built)[1];
  Object& second = *(*built)[2];
  EXPECT_EQ(root.name(), "Root");
  EXPECT_EQ(root.tag(), "Player");
  EXPECT_EQ(root.layer(), 8);
  EXPECT_EQ(root.node().localPosition(), (Vec3{1, 2, 3}));
  // The angle goes from degrees to a quaternion and back, so it is compared with a tolerance. The
  // position and scale are small whole numbers, which a float holds exactly.
  EXPECT_NEAR(root.node().localRotation().EulerAngles().y, 90, 1e-3);
  EXPECT_EQ(root.node().localScale(), (Vec3{2, 2, 2}));
  ASSERT_EQ(root.node().childCount(), 2);
  EXPECT_EQ(&root.node().child(0), &first.node());  // children in file order
  EXPECT_EQ(&root.node().child(1), &second.node());
  EXPECT_FALSE(first.activeSelf());
  // The text gives no tag for this object, so the default shows.
  EXPECT_EQ(first.tag(), "Untagged");

  auto* probe = root.GetComponent<SceneProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->speed, 2.5f);
  EXPECT_EQ(probe->count, 7);
  EXPECT_TRUE(probe->flag);
  EXPECT_EQ(probe->label, "hi");
  EXPECT_EQ(probe->offset, (Vec3{1, 0, -1}));
  EXPECT_NEAR(probe->turn.EulerAngles().z, 90, 1e-3);
  // The last two digits of "#ff000080" are the alpha: hex 80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(probe->tint.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(probe->steps, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(probe->target.get(), &second);
  // The probe on object 2 has no id of its own in the text, so {"ref": 2} reaches it through its
  // object, as the only component there of the field's type.
  EXPECT_EQ(probe->buddy.get(), first.GetComponent<SceneProbe>());  // by the object's id
  EXPECT_EQ(probe->anything.get(), root.GetComponent<SceneMarker>());
  EXPECT_FALSE(root.GetComponent<SceneMarker>()->enabled());
  // The opposite route: {"ref": 11} names the component's own id and leads back to the root's
  // probe.
  EXPECT_EQ(first.GetComponent<SceneProbe>()->buddy.get(), probe);
  EXPECT_EQ(first.GetComponent<SceneProbe>()->speed, 1.0f);  // fields left out keep their defaults
  EXPECT_EQ(probe->created, 0);  // nothing is created before the batch enters
  EXPECT_TRUE(world_.objects().empty());

  // Entering moves the batch out of built, which must not be read afterwards. The checks below go
  // on using probe and second, so they rely on the objects staying at the same addresses when
  // their ownership passes to the world.
  world_.Enter(std::move(built).value(), nullptr);
  EXPECT_EQ(probe->created, 1);
  // The second child has no position of its own, so its local offset is zero and it sits exactly
  // at its parent's (1, 2, 3). The parent's rotation and scale have nothing to act on.
  EXPECT_EQ(second.node().position(), (Vec3{1, 2, 3}));
}

// An entry with "template" creates the template's objects and then applies its own keys to the top
// one. Here the name and position are overridden, while the tag is not given and stays as the
// template has it.
TEST_F(SceneFileTest, TemplateInstanceInASceneTakesItsOverrides) {
  Result<BuiltObjects> built = BuildObjectsFromText(world_, R"({"objects": [
    {"id": 1, "name": "Shelf", "position": [10, 0, 0]},
    {"template": "Lantern", "id": 5, "parent": 1, "name": "Left lantern", "position": [-1, 0, 0]},
    {"name": "Watcher", "components": [{"type": "SceneProbe", "fields": {"target": {"ref": 5}}}]}
  ]})", "scenes/Shop.json");
  ASSERT_EQ(built.error(), "");
  // Enter hands back the first object of the batch, here the shelf, and the other objects are
  // found by name from there.
  Object* shelf = world_.Enter(std::move(built).value(), nullptr);
  Object* lantern = shelf->FindChild("Left lantern");
  ASSERT_NE(lantern, nullptr);
  EXPECT_EQ(lantern->tag(), "Light");  // from the template
  // The overriding position is local to the parent: the shelf's 10 plus -1 gives 9.
  EXPECT_EQ(lantern->node().position(), (Vec3{9, 0, 0}));
  Object* flame = lantern->FindChild("Flame");
  ASSERT_NE(flame, nullptr);
  // The flame was not mentioned in the scene, yet it moves along with the lantern and keeps its
  // offset of 0.5 above it.
  EXPECT_EQ(flame->node().position(), (Vec3{9, 0.5f, 0}));
  // The id 5 given on the instance entry stands for the top object of the instance, so other
  // entries can refer to it like to an ordinary object.
  EXPECT_EQ(world_.FindObject("Watcher")->GetComponent<SceneProbe>()->target.get(), lantern);
}

struct BadFile {
  // Short description of the case. It becomes both the printed parameter and, with other
  // characters replaced, the test's name.
  const char* what;
  const char* text;
  // The whole expected message, compared character by character, including the file name, line,
  // column and path to the value.
  const char* message;
};

// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of
// BadFile. Failure output then shows the short description in place of the struct's raw bytes.
void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.what; }

// Deriving from SceneFileTest brings the world and the registered types. WithParamInterface adds
// only GetParam; TestWithParam would bring in ::testing::Test a second time.
class SceneFileErrorTest : public SceneFileTest, public ::testing::WithParamInterface<BadFile> {};

// One bad file per problem the reader names; nothing of the file may be left.
TEST_P(SceneFileErrorTest, FailsWithOneMessageAndBuildsNothing) {
  const BadFile& bad = GetParam();
  // The path is just the label that opens the messages: the text comes from memory, and no such
  // file needs to exist.
  Result<BuiltObjects> built = BuildObjectsFromText(world_, bad.text, "scenes/Bad.json");
  EXPECT_FALSE(built.ok());
  EXPECT_EQ(built.error(), bad.message);
  // Some cases fail late, for example on a reference to a missing id after a valid object entry,
  // and even then the world must hold no object.
  EXPECT_TRUE(world_.objects().empty());
}

// Columns count from 1, and editing a text shifts them. A wrong value is reported where it starts:
// in {"objects": {}} the inner brace is column 13. An unknown or repeated key is reported at the
// key, so "camera" gives column 17, and a missing key at the object lacking it. An unknown
// component field differs: "sped" is reported at its value, column 72. Texts with line breaks use
// ordinary literals, because \n is not an escape inside a raw string.
const BadFile BAD_FILES[] = {
    {"not JSON", "{\"objects\": [\n  {\"name\": }\n]}",
     "scenes/Bad.json: malformed JSON at line 2, column 12: syntax error while parsing value - unexpected '}'; "
     "expected '[', '{', or a literal"},
    {"not an object", "[]", "scenes/Bad.json: line 1, column 1: $: expected an object {\"objects\": [...]}, got a list"},
    {"no objects", "{}", "scenes/Bad.json: line 1, column 1: $: missing \"objects\" (a list of objects)"},
    {"unknown top key", R"({"objects": [], "camera": 1})",
     "scenes/Bad.json: line 1, column 17: $: unknown key \"camera\" (accepted: objects)"},
    {"objects not a list", R"({"objects": {}})", "scenes/Bad.json: line 1, column 13: $.objects: expected a list of objects, got an object"},
    {"entry not an object", R"({"objects": [{}, 3]})", "scenes/Bad.json: line 1, column 18: $.objects[1]: expected an object, got a number"},
    {"unknown object key", R"({"objects": [{"nmae": "x"}]})",
     "scenes/Bad.json: line 1, column 15: $.objects[0]: unknown key \"nmae\" (accepted: id, name, tag, layer, active, parent, "
     "position, rotation, scale, components)"},
    {"name not text", R"({"objects": [{"name": 4}]})", "scenes/Bad.json: line 1, column 23: $.objects[0].name: expected text, got a number"},
    {"layer out of range", R"({"objects": [{"layer": 32}]})",
     "scenes/Bad.json: line 1, column 24: $.objects[0].layer: expected a whole number from 0 to 31, got 32"},
    {"active not a flag", R"({"objects": [{"active": "yes"}]})",
     "scenes/Bad.json: line 1, column 25: $.objects[0].active: expected true or false, got text"},
    {"position element", R"({"objects": [{"position": [1, "a", 3]}]})",
     "scenes/Bad.json: line 1, column 31: $.objects[0].position[1]: expected a number, got text"},
    {"rotation not a list", R"({"objects": [{"rotation": 90}]})",
     "scenes/Bad.json: line 1, column 27: $.objects[0].rotation: expected a list of 3 angles in degrees [x, y, z], got a number"},
    {"id not whole", R"({"objects": [{"id": 1.5}]})", "scenes/Bad.json: line 1, column 21: $.objects[0].id: expected a whole number, got a number"},
    {"id twice", R"({"objects": [{"id": 1}, {"components": [{"type": "SceneMarker", "id": 1}]}]})",
     "scenes/Bad.json: line 1, column 71: $.objects[1].components[0].id: id 1 is used twice (also at $.objects[0]); ids are unique "
     "across the objects and components of a file"},
    {"parent later", R"({"objects": [{"parent": 2}, {"id": 2}]})",
     "scenes/Bad.json: line 1, column 25: $.objects[0].parent: no object with id 2 is listed before this one (parents come before "
     "their children)"},
    {"parent is a component", R"({"objects": [{"components": [{"type": "SceneMarker", "id": 4}]}, {"parent": 4}]})",
     "scenes/Bad.json: line 1, column 77: $.objects[1].parent: id 4 is a component (at $.objects[0].components[0]); a parent is an object"},
    {"components not a list", R"({"objects": [{"components": {"type": "SceneMarker"}}]})",
     "scenes/Bad.json: line 1, column 29: $.objects[0].components: expected a list of components, got an object"},
    {"component without type", R"({"objects": [{"components": [{"fields": {}}]}]})",
     "scenes/Bad.json: line 1, column 30: $.objects[0].components[0]: missing \"type\" (the component type name)"},
    {"unknown component type", R"({"objects": [{"components": [{"type": "BoxColider"}]}]})",
     "scenes/Bad.json: line 1, column 39: $.objects[0].components[0].type: unknown component type \"BoxColider\" (types are registered "
     "by their layer's registration call, in <layer>/<layer>_types.cpp)"},
    {"unknown component key", R"({"objects": [{"components": [{"type": "SceneMarker", "on": true}]}]})",
     "scenes/Bad.json: line 1, column 54: $.objects[0].components[0]: unknown key \"on\" (accepted: type, id, enabled, fields)"},
    {"enabled not a flag", R"({"objects": [{"components": [{"type": "SceneMarker", "enabled": 1}]}]})",
     "scenes/Bad.json: line 1, column 65: $.objects[0].components[0].enabled: expected true or false, got a number"},
    {"fields not an object", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": [1]}]}]})",
     "scenes/Bad.json: line 1, column 63: $.objects[0].components[0].fields: expected an object of field values {\"name\": value}, got a list"},
    {"unknown field", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"sped": 1}}]}]})",
     "scenes/Bad.json: line 1, column 72: $.objects[0].components[0].fields.sped: unknown field \"sped\" of SceneProbe (accepted: "
     "speed, count, flag, label, offset, turn, tint, steps, target, buddy, anything)"},
    {"field of a type without fields", R"({"objects": [{"components": [{"type": "SceneMarker", "fields": {"a": 1}}]}]})",
     "scenes/Bad.json: line 1, column 70: $.objects[0].components[0].fields.a: unknown field \"a\" of SceneMarker (it has no fields)"},
    {"wrong field type", R"({"objects": [{}, {}, {}, {"components": [{"type": "SceneProbe", "fields": {"speed": "fast"}}]}]})",
     "scenes/Bad.json: line 1, column 85: $.objects[3].components[0].fields.speed: expected a number, got text"},
    {"fraction for a whole number", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"count": 1.5}}]}]})",
     "scenes/Bad.json: line 1, column 73: $.objects[0].components[0].fields.count: expected a whole number, got 1.5"},
    {"whole number the field cannot hold", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"count": 3000000000}}]}]})",
     "scenes/Bad.json: line 1, column 73: $.objects[0].components[0].fields.count: expected a whole number from -2147483648 to "
     "2147483647, got 3000000000"},
    {"number beyond a float", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"speed": -1e39}}]}]})",
     "scenes/Bad.json: line 1, column 73: $.objects[0].components[0].fields.speed: expected a number from -3.4028235e+38 to "
     "3.4028235e+38, got -1e+39"},
    {"list element", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"steps": [1, "x"]}}]}]})",
     "scenes/Bad.json: line 1, column 77: $.objects[0].components[0].fields.steps[1]: expected a number, got text"},
    {"key twice at the top", R"({"objects": [], "objects": []})",
     "scenes/Bad.json: line 1, column 17: $: the key \"objects\" appears twice in this object (each key once)"},
    {"key twice in an object", R"({"objects": [{}, {"name": "a", "position": [0, 0, 0], "name": "b"}]})",
     "scenes/Bad.json: line 1, column 55: $.objects[1]: the key \"name\" appears twice in this object (each key once)"},
    {"field twice", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"speed": 1, "speed": 2}}]}]})",
     "scenes/Bad.json: line 1, column 76: $.objects[0].components[0].fields: the key \"speed\" appears twice in this object (each key once)"},
    {"number overflow", "{\"objects\": [\n  {\"layer\": 1e999}\n]}",
     "scenes/Bad.json: malformed JSON at line 2, column 17: number overflow parsing '1e999'"},
    {"position beyond a float", R"({"objects": [{"position": [0, 1e308, 0]}]})",
     "scenes/Bad.json: line 1, column 31: $.objects[0].position[1]: expected a number from -3.4028235e+38 to 3.4028235e+38, got 1e+308"},
    {"rotation beyond a float", R"({"objects": [{"rotation": [0, 0, -1e39]}]})",
     "scenes/Bad.json: line 1, column 34: $.objects[0].rotation[2]: expected a number from -3.4028235e+38 to 3.4028235e+38, got -1e+39"},
    {"scale beyond a float", R"({"objects": [{"scale": [4e38, 1, 1]}]})",
     "scenes/Bad.json: line 1, column 25: $.objects[0].scale[0]: expected a number from -3.4028235e+38 to 3.4028235e+38, got 4e+38"},
    {"colour beyond a float", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"tint": [1, 1, 1e308]}}]}]})",
     "scenes/Bad.json: line 1, column 79: $.objects[0].components[0].fields.tint[2]: expected a number from -3.4028235e+38 to "
     "3.4028235e+38, got 1e+308"},
    {"bad colour", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"tint": "red"}}]}]})",
     "scenes/Bad.json: line 1, column 72: $.objects[0].components[0].fields.tint: expected a colour \"#rrggbb\" or \"#rrggbbaa\", got \"red\""},
    {"reference to a missing id", R"({"objects": [{"components": [{"type": "SceneProbe", "fields": {"target": {"ref": 42}}}]}]})",
     "scenes/Bad.json: line 1, column 74: $.objects[0].components[0].fields.target: no object or component with id 42 in this file"},
    {"reference not written as one", R"({"objects": [{"id": 3, "components": [{"type": "SceneProbe", "fields": {"target": 3}}]}]})",
     "scenes/Bad.json: line 1, column 83: $.objects[0].components[0].fields.target: expected a reference {\"ref\": id} or null, got a number"},
    {"object reference to a component", R"({"objects": [{"components": [{"type": "SceneProbe", "id": 5, "fields": {"target": {"ref": 5}}}]}]})",
     "scenes/Bad.json: line 1, column 83: $.objects[0].components[0].fields.target: id 5 is a component (at $.objects[0].components[0]); "
     "the field wants an object"},
    {"component of another type", R"({"objects": [{"components": [{"type": "SceneMarker", "id": 5}, {"type": "SceneProbe", "fields": {"buddy": {"ref": 5}}}]}]})",
     "scenes/Bad.json: line 1, column 107: $.objects[0].components[1].fields.buddy: the referenced component (a SceneMarker at "
     "$.objects[0].components[0]) is not of the field's type"},
    {"object without that component", R"({"objects": [{"id": 1, "components": [{"type": "SceneMarker"}]}, {"components": [{"type": "SceneProbe", "fields": {"buddy": {"ref": 1}}}]}]})",
     "scenes/Bad.json: line 1, column 125: $.objects[1].components[0].fields.buddy: the object with id 1 (at $.objects[0]) has no "
     "component of the field's type"},
    {"object with two of them", R"({"objects": [{"id": 1, "components": [{"type": "SceneProbe"}, {"type": "SceneProbe", "fields": {"buddy": {"ref": 1}}}]}]})",
     "scenes/Bad.json: line 1, column 106: $.objects[0].components[1].fields.buddy: the object with id 1 (at $.objects[0]) has 2 "
     "components of the field's type; refer to one by its own id"},
    {"missing template", R"({"objects": [{"template": "Nope"}]})",
     "scenes/Bad.json: line 1, column 27: $.objects[0].template: cannot load template \"Nope\": templates/Nope.json: cannot open the file"},
    {"components on a template instance", R"({"objects": [{"template": "Lantern", "components": []}]})",
     "scenes/Bad.json: line 1, column 38: $.objects[0]: unknown key \"components\" (accepted: template, id, name, tag, layer, active, "
     "parent, position, rotation, scale)"},
};

// Makes one separately named test per table row, so a new row needs no further code.
INSTANTIATE_TEST_SUITE_P(BadFiles, SceneFileErrorTest, ::testing::ValuesIn(BAD_FILES),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "not JSON" becomes "not_JSON". The results must also be
                           // unique: two descriptions that differ only in punctuation or spaces
                           // would collide.
                           for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

// The paths passed in start at the assets root, but the messages must show only the part below it,
// with forward slashes, so they read the same wherever the assets folder lies.
TEST_F(SceneFileTest, FileErrorsNameTheFileInsideTheAssetsFolder) {
  const auto missing = BuildObjectsFromFile(world_, world_.assets().root() / "scenes" / "Nowhere.json");
  EXPECT_EQ(missing.error(), "scenes/Nowhere.json: cannot open the file");
  const auto broken = BuildObjectsFromFile(world_, world_.assets().root() / "scenes" / "Broken.json");
  // Only the start is compared: file, line and column are fixed, while the parser's own
  // explanation after the colon is left open.
  EXPECT_THAT(broken.error(), ::testing::StartsWith("scenes/Broken.json: malformed JSON at line 3, column 1:"));
  EXPECT_FALSE(broken);
}

// Debugging views walk the same tables: every published field with its type and value.
TEST_F(SceneFileTest, FieldTablesShowEveryPublishedFieldAndItsValue) {
  // Inside the raw string the \" pairs reach the JSON parser unchanged, so the label's value is a
  // "b" with real quotes. Object 1 is the target of both references; buddy resolves to the sole
  // probe on it, which is the probe holding the field.
  Result<BuiltObjects> built = BuildObjectsFromText(world_, R"({"objects": [
    {"id": 1, "name": "Probe", "components": [{"type": "SceneProbe", "fields": {
      "speed": 0.1, "count": -3, "label": "a \"b\"", "offset": [1, 2.5, -3], "turn": [0, 90, 0],
      "tint": "#ff0000", "steps": [1, 2], "target": {"ref": 1}, "buddy": {"ref": 1}}}]}
  ]})", "scenes/Walk.json");
  ASSERT_EQ(built.error(), "");
  // The component is read straight from the batch, so showing fields does not require the object
  // to have entered a world.
  const Component& probe = *(*built)[0]->GetComponent<SceneProbe>();
  const TypeInfo* type = TypeRegistry::Find("SceneProbe");
  // Looking the type up by name and asking an instance must give the same TypeInfo address, not
  // merely equal contents.
  ASSERT_EQ(type, probe.type());
  std::vector<std::string> shown;
  for (const FieldInfo& field : type->fields()) shown.push_back(field.name + " (" + field.typeName + ") = " + field.text(probe));
  // ElementsAre checks the order and the number of entries as well as the texts. The values are
  // formatted for reading: 0.1 appears without float rounding digits, the rotation returns as
  // degrees, the quotes in the label are escaped again, and the colour gains the alpha of 1 that
  // "#ff0000" leaves out. Flag and anything were not set in the text and show their defaults.
  EXPECT_THAT(shown, ::testing::ElementsAre(
                         "speed (a number) = 0.1", "count (a whole number) = -3", "flag (true or false) = false",
                         "label (text) = \"a \\\"b\\\"\"", "offset (a list of 3 numbers) = [1, 2.5, -3]",
                         "turn (a list of 3 angles in degrees) = [0, 90, 0]", "tint (a colour) = [1, 0, 0, 1]",
                         "steps (a list of a whole number) = [1, 2]", "target (an object reference) = object \"Probe\"",
                         "buddy (a component reference) = SceneProbe of \"Probe\"",
                         "anything (a component reference) = null"));
}

}  // namespace
}  // namespace engine
