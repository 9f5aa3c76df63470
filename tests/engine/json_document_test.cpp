/*
 * Checks that errors about JSON text point at the right place in it. The first two tests parse a
 * text and ask the document for the line and column of a path. The fixture tests then write small
 * broken asset files into a temporary assets folder and load each one through the entry point of
 * its kind. Load picks that entry point, Label rebuilds the file name a message starts with, and
 * the whole message is compared, so its wording, path and position are all fixed here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/animation/animator_controller.h"
#include "engine/asset_cache.h"
#include "engine/json_document.h"
#include "engine/physics/collision_matrix.h"
#include "engine/scene_file.h"
#include "engine/world.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

TEST(JsonDocument, PlacesAPathOnItsValueAcrossLinesEscapesAndNesting) {
  // Columns count source characters from 1, so the escape takes two of them: in the second line
  // the key's opening quote is at column 3, its closing quote at 8 and the value 1 at 11. The path
  // uses the unescaped key.
  Result<JsonDocument> document = JsonDocument::Parse(
      "{\n  \"a\\\"b\": 1,\n  \"list\": [10,\n    {\"x\": [\"}\", 2]}]\n}", "t.json");
  ASSERT_TRUE(document) << document.error();
  // A path that leads nowhere falls back to the nearest container that exists: $.list[7] gives the
  // place of the list and $.nothing that of the root. The text "}" inside the list checks that
  // brackets within strings do not count as nesting.
  const struct {
    const char* path;
    int line;
    int column;
  } cases[] = {
      {"$", 1, 1},           {"$.a\"b", 2, 11},       {"$.list", 3, 11},   {"$.list[1]", 4, 5},
      {"$.list[1].x[1]", 4, 17}, {"$.list[7]", 3, 11}, {"$.nothing", 1, 1},
  };
  for (const auto& c : cases) {
    TextPosition at = document->Locate(c.path);
    EXPECT_EQ(at.line, c.line) << c.path;
    EXPECT_EQ(at.column, c.column) << c.path;
  }
  EXPECT_EQ(document->ErrorAt("$.list[0]", "too small"), "t.json: line 3, column 12: $.list[0]: too small");
}

// Skipping a sibling on the way to a place takes no call stack per level of nesting.
TEST(JsonDocument, PlacesAValueAfterADeeplyNestedSibling) {
  // Deep enough that a parser or a skip using one call per level would be likely to overflow the
  // stack.
  constexpr int DEPTH = 200000;
  const std::string text = "{\"deep\": " + std::string(DEPTH, '[') + std::string(DEPTH, ']') + ",\n \"bad\": 1}";
  Result<JsonDocument> document = JsonDocument::Parse(text, "deep.json");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->ErrorAt("$.bad", "wrong"), "deep.json: line 2, column 9: $.bad: wrong");
}

// Every asset kind goes through the same reader: a key twice is refused with its place, and a
// bad value is placed by line, column and path.
class AssetFileTest : public ::testing::Test {
 protected:
  AssetFileTest() {
    for (const char* folder : {"scenes", "templates", "animators"}) std::filesystem::create_directories(root() / folder);
  }
  std::filesystem::path root() const { return folder_.path() / "assets"; }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // loader opens the file. A later case with the same file name replaces the text.
  void Write(const std::string& relative, const std::string& text) const { std::ofstream(root() / relative) << text; }

  test_support::TempFolder folder_{"ember-asset-files"};
};

struct AssetCase {
  const char* kind;
  const char* file;  // under the assets folder
  const char* text;
  const char* message;  // after the label
};

// Templates and animators are loaded by bare name, so templates/Twice.json becomes Twice; the
// other kinds get the full path. World and cache are made anew on each call, so no case sees what
// an earlier one loaded. A kind that matches no branch gives an empty string, which then fails the
// comparison in the test.
std::string Load(const AssetCase& c, const std::filesystem::path& root, const std::filesystem::path& data) {
  const std::string kind = c.kind;
  const std::string name = std::filesystem::path(c.file).stem().string();
  if (kind == "scene") {
    WorldSettings settings;
    settings.assetsDir = root;
    settings.dataDir = data;
    World world(settings);
    return BuildObjectsFromFile(world, root / c.file).error();
  }
  AssetCache assets(root);
  std::string error;
  if (kind == "template") error = assets.Load<Template>(name).error();
  if (kind == "animator") error = assets.Load<AnimatorController>(name).error();
  if (kind == "physics") error = CollisionMatrix().LoadFile(root / c.file).error();
  if (kind == "build") error = World::ReadBuildList(root / c.file).error();
  return error;
}

std::string Label(const AssetCase& c, const std::filesystem::path& root) {
  const std::string kind = c.kind;
  // The world names physics.json and build.json by their full path.
  return kind == "physics" || kind == "build" ? (root / c.file).string() : std::string(c.file);
}

TEST_F(AssetFileTest, EveryKindRefusesADuplicateKeyAndPlacesABadValue) {
  // A duplicate is placed at the second key while its path names the enclosing object. A value out
  // of range is placed at the value itself: in the third line of Bad.json the key "layer" opens at
  // column 4 and 40 starts at column 13.
  const AssetCase cases[] = {
      {"scene", "scenes/Twice.json", "{\"objects\": [\n  {\"name\": \"a\",\n   \"name\": \"b\"}]}",
       "line 3, column 4: $.objects[0]: the key \"name\" appears twice in this object (each key once)"},
      {"scene", "scenes/Bad.json", "{\"objects\": [\n  {\"name\": \"a\"},\n  {\"layer\": 40}]}",
       "line 3, column 13: $.objects[1].layer: expected a whole number from 0 to 31, got 40"},
      {"template", "templates/Twice.json", "{\"objects\": [{\"name\": \"a\"}],\n \"objects\": []}",
       "line 2, column 2: $: the key \"objects\" appears twice in this object (each key once)"},
      {"template", "templates/Bad.json", "{\"objects\": [\n  {\"nmae\": \"a\"}]}",
       "line 2, column 4: $.objects[0]: unknown key \"nmae\" (accepted: id, name, tag, layer, active, parent, position, "
       "rotation, scale, components)"},
      {"animator", "animators/Twice.json",
       "{\"clips\": {\"Flame\": {\"length\": 1,\n  \"length\": 2}},\n \"states\": [{\"name\": \"A\"}]}",
       "line 2, column 3: $.clips.Flame: the key \"length\" appears twice in this object (each key once)"},
      {"animator", "animators/Bad.json", "{\"states\": [\n  {\"name\": \"A\",\n   \"speed\": -1}]}",
       "line 3, column 13: $.states[0].speed: expected a number, 0 or more, got -1"},
      {"physics", "physics.json", "{\"ignore\": [[8, 12]],\n \"ignore\": []}",
       "line 2, column 2: $: the key \"ignore\" appears twice in this object (each key once)"},
      {"physics", "physics.json", "{\"ignore\": [[8, 12],\n  [3, 32]]}",
       "line 2, column 3: $.ignore[1]: expected a pair of layers from 0 to 31 like [8, 12], got [3,32]"},
      {"build", "build.json", "{\"scenes\": [\"A\"],\n \"scenes\": [\"B\"]}",
       "line 2, column 2: $: the key \"scenes\" appears twice in this object (each key once)"},
      {"build", "build.json", "{\"scenes\": [\"A\",\n  7]}",
       "line 2, column 3: $.scenes[1]: expected a scene name (text), got a number"},
  };
  for (const AssetCase& c : cases) {
    // Two cases can share a kind and a file name, so the trace carries the text as well.
    SCOPED_TRACE(std::string(c.kind) + " " + c.text);
    Write(c.file, c.text);
    const std::string error = Load(c, root(), folder_.path() / "data");
    EXPECT_EQ(error, Label(c, root()) + ": " + c.message);
  }
}

}  // namespace
}  // namespace engine
