// The level scenes, templates and textures are written by scripts/make_levels.py from the level
// designs in scripts/levels.json and committed; its --check says whether the committed files
// are what it writes, so a hand edit is caught, and a mistake in the designs is refused with
// where it is.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct CheckRun {
  int code = -1;
  std::string errors;
};

CheckRun Check(const fs::path& assets, const std::string& more = "") {
  test_support::TempFolder scratch("emberchef-make-levels");
  const fs::path errors = scratch.path() / "errors.txt";
  const std::string command = "python3 " + (fs::path(EMBER_SOURCE_DIR) / "scripts" / "make_levels.py").string() +
                              " --check --assets " + assets.string() + more + " >/dev/null 2>" + errors.string();
  const int status = std::system(command.c_str());
  CheckRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

// The generated part of the assets, copied.
fs::path CopyOfTheGenerated(const test_support::TempFolder& into) {
  const fs::path assets = into.path() / "assets";
  fs::create_directories(assets);
  for (const char* folder : {"scenes", "templates", "textures"}) {
    fs::copy(fs::path(EMBER_ASSETS_DIR) / folder, assets / folder, fs::copy_options::recursive);
  }
  return assets;
}

TEST(LevelScenes, TheCommittedFilesAreWhatTheGeneratorWrites) {
  const CheckRun run = Check(EMBER_ASSETS_DIR);
  EXPECT_EQ(run.code, 0) << run.errors << "(run scripts/make_levels.py and commit what it writes)";
}

TEST(LevelScenes, AHandEditIsCaughtAndNamed) {
  const struct {
    const char* file;
    const char* from;
    const char* to;
  } cases[] = {
      {"scenes/Level3.json", "\"gateMax\": 4", "\"gateMax\": 5"},
      {"templates/Pickup.json", "\"reach\": 12.0", "\"reach\": 12.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::TempFolder folder("emberchef-assets");
    const fs::path assets = CopyOfTheGenerated(folder);
    const fs::path file = assets / c.file;
    std::string text;
    {
      std::ifstream in(file);
      std::stringstream whole;
      whole << in.rdbuf();
      text = whole.str();
    }
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    std::ofstream(file, std::ios::trunc) << text;

    const CheckRun run = Check(assets);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.errors.find(c.file), std::string::npos) << run.errors;
  }
  // A texture with other pixels, however it is packed.
  test_support::TempFolder folder("emberchef-assets");
  const fs::path assets = CopyOfTheGenerated(folder);
  fs::copy_file(assets / "textures" / "track.png", assets / "textures" / "star.png",
                fs::copy_options::overwrite_existing);
  const CheckRun run = Check(assets);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.errors.find("textures/star.png"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("textures/track.png"), std::string::npos) << run.errors;
}

TEST(LevelScenes, AMistakeInTheDesignsIsRefusedWithWhereItIs) {
  const struct {
    const char* name;
    const char* from;
    const char* to;
    const char* error;
  } cases[] = {
      {"overlapping bands", "\"bombs\": [6, 8]", "\"bombs\": [5, 8]", "levels[1].course.bombs: the band [5, 8] overlaps"},
      {"a colour", "\"sky\": \"#8fd3ff\"", "\"sky\": \"blue\"", "levels[0].sky: expected a colour"},
      {"unknown scenery", "\"LavaPool\"", "\"Lava\"", "levels[4].decor[1]: unknown scenery \"Lava\""},
      {"a number", "\"round_cap\": 4", "\"round_cap\": -1", "rules.round_cap: expected a number of at least 0"},
      {"broken JSON", "\"length\": 120,", "\"length\": 120", "line "},
  };
  std::string designs;
  {
    std::ifstream in(fs::path(EMBER_SOURCE_DIR) / "scripts" / "levels.json");
    std::stringstream whole;
    whole << in.rdbuf();
    designs = whole.str();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder folder("emberchef-designs");
    std::string text = designs;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    const fs::path file = folder.path() / "levels.json";
    std::ofstream(file) << text;
    const CheckRun run = Check(EMBER_ASSETS_DIR, " --designs " + file.string());
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.errors.find(file.string() + ": "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
}

}  // namespace
