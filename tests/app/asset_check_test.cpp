// The asset check on the shipped assets and on an edited copy.

#include "app/asset_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/read_text.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::ReadText;

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadText(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << file;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TEST(AssetCheck, ShippedAssetsAreClean) {
  int files = 0;
  EXPECT_TRUE(emberchef::CheckAssets(EMBER_ASSETS_DIR, &files).empty());
  // The build list, its scenes, the templates, the animators and physics.json.
  EXPECT_GT(files, 30);
}

// Three kinds of mistake in three files: each is listed with its file and where in it, and a
// scene that fails only through a broken template is not listed twice.
TEST(AssetCheck, ListsEveryBrokenFileWithWhereItIs) {
  test_support::TempFolder copy("emberchef-check");
  const fs::path assets = copy.path() / "assets";
  fs::copy(EMBER_ASSETS_DIR, assets, fs::copy_options::recursive);

  const struct {
    const char* file;
    const char* from;
    const char* to;
    const char* expected;
  } mistakes[] = {
      // A missing comma: the line, and the column where the text after it ends.
      {"scenes/Level1.json", "{\"id\": 2, \"name\": \"Tile1\",", "{\"id\": 2 \"name\": \"Tile1\",",
       "scenes/Level1.json: malformed JSON at line 4, column 19"},
      // A misspelt field: the object, the component and the field.
      {"templates/Rock.json", "\"color\"", "\"colour\"",
       "templates/Rock.json: line 4, column 198: $.objects[1].components[0].fields.colour: unknown field \"colour\""},
      // A value of the wrong kind.
      {"animators/Flame.json", "\"type\": \"bool\"", "\"type\": \"boolean\"",
       "animators/Flame.json: line 2, column 41: $.parameters[0].type: unknown type \"boolean\""},
  };
  for (const auto& mistake : mistakes) Replace(assets / mistake.file, mistake.from, mistake.to);

  const std::vector<std::string> problems = emberchef::CheckAssets(assets);
  ASSERT_EQ(problems.size(), 3u) << ::testing::PrintToString(problems);
  for (const auto& mistake : mistakes) {
    int found = 0;
    for (const std::string& problem : problems) found += problem.starts_with(mistake.expected) ? 1 : 0;
    EXPECT_EQ(found, 1) << mistake.expected << "\n" << ::testing::PrintToString(problems);
  }

  std::FILE* out = std::tmpfile();
  EXPECT_EQ(emberchef::RunAssetCheck(assets, out), 1);
  std::rewind(out);
  std::string printed(4096, '\0');
  printed.resize(std::fread(printed.data(), 1, printed.size(), out));
  std::fclose(out);
  EXPECT_NE(printed.find("3 problem(s)"), std::string::npos) << printed;
}

}  // namespace
