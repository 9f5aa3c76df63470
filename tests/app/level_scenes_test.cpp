// The level scenes, templates and textures are written by scripts/make_levels.py from the level
// data (scripts/levels.json, models.json, screens.json) and committed; its --check says whether
// the committed files are what it writes, so a hand edit is caught, and a mistake in the data is
// refused with where it is.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the level generator's check as a child process and judges it by exit code and error text.
// Check is the one way into the script: two tests vary the assets it compares, the other two vary
// the data it reads. The codes expected are 0 for a match, 1 for files that differ and 2 for data
// that is refused. Edits are made to copies in temporary folders, so the source tree keeps its
// files.
struct CheckRun {
  int code = -1;
  std::string errors;
};

// The text in more is appended to the command as it stands, so it has to begin with a space.
// Standard output is dropped and standard error goes to a file, which is read back before the
// scratch folder goes out of scope.
CheckRun Check(const fs::path& assets, const std::string& more = "") {
  test_support::TempFolder scratch("emberchef-make-levels");
  const fs::path errors = scratch.path() / "errors.txt";
  const std::string command = "python3 " + (fs::path(EMBER_SOURCE_DIR) / "scripts" / "make_levels.py").string() +
                              " --check --assets " + assets.string() + more + " >/dev/null 2>" + errors.string();
  const int status = std::system(command.c_str());
  CheckRun run;
  // std::system returns a wait status, not the exit code, so the code has to be unpacked from it.
  // A shell that did not end normally gives -1, which matches none of the codes the tests expect.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

// Gives an empty text if the file can't be opened; the tests then stop at their assertion that the
// text to replace is found.
std::string ReadScript(const char* name) {
  std::ifstream in(fs::path(EMBER_SOURCE_DIR) / "scripts" / name);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

// The generated part of the assets, copied.
fs::path CopyOfTheGenerated(const test_support::TempFolder& into) {
  // The result lies inside the caller's folder, so that folder has to outlive the use of the path.
  const fs::path assets = into.path() / "assets";
  fs::create_directories(assets);
  for (const char* folder : {"scenes", "templates", "textures"}) {
    fs::copy(fs::path(EMBER_ASSETS_DIR) / folder, assets / folder, fs::copy_options::recursive);
  }
  return assets;
}

TEST(LevelScenes, TheCommittedFilesAreWhatTheGeneratorWrites) {
  const CheckRun run = Check(EMBER_ASSETS_DIR);
  // The script's own error text is printed on failure, since it names the files that differ.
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
      // The inner block closes the input before the same file is opened again for writing.
      std::ifstream in(file);
      std::stringstream whole;
      whole << in.rdbuf();
      text = whole.str();
    }
    const std::size_t at = text.find(c.from);
    // If the data changes and the text is no longer there, the test stops here instead of checking
    // an unedited copy.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before Check starts the script.
    std::ofstream(file, std::ios::trunc) << text;

    const CheckRun run = Check(assets);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.errors.find(c.file), std::string::npos) << run.errors;
  }
  // A texture with other pixels, however it is packed.
  test_support::TempFolder folder("emberchef-assets");
  // A fresh copy, without the edits above, so the swapped texture is the only difference.
  const fs::path assets = CopyOfTheGenerated(folder);
  fs::copy_file(assets / "textures" / "track.png", assets / "textures" / "star.png",
                fs::copy_options::overwrite_existing);
  const CheckRun run = Check(assets);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.errors.find("textures/star.png"), std::string::npos) << run.errors;
  // The texture copied from is unchanged and must not be blamed along with the one it replaced.
  EXPECT_EQ(run.errors.find("textures/track.png"), std::string::npos) << run.errors;
}

TEST(LevelScenes, AMistakeInTheDesignsIsRefusedWithWhereItIs) {
  // Only the first occurrence of from is replaced, so it has to be the one at the path the error
  // names. In the first case the band [6, 8] becomes [5, 8], and the message must give both
  // levels[1] and the new numbers.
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
  const std::string designs = ReadScript("levels.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder folder("emberchef-designs");
    // Starts again from the unedited text, so each case holds exactly one mistake.
    std::string text = designs;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    const fs::path file = folder.path() / "levels.json";
    std::ofstream(file) << text;
    // The assets are still the committed ones; code 2 therefore speaks of the refused designs, not
    // of files that differ.
    const CheckRun run = Check(EMBER_ASSETS_DIR, " --designs " + file.string());
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.errors.find(file.string() + ": "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
}

TEST(LevelScenes, AMistakeInTheObjectsIsRefusedWithItsLineAndPath) {
  // The first from in the file is the one edited, and error is the part of the message after the
  // position: mostly the end of the path and the reason. The misspelt "lamp_glw" must also bring
  // the suggestion "lamp_glow".
  const struct {
    const char* file;
    const char* from;
    const char* to;
    const char* error;
  } cases[] = {
      {"screens.json", "\"label\": {\"text\": \"PAUSED\", \"font\": 130", "\"label\": {\"text\": \"PAUSED\", \"size\": 130",
       ".label.size: unknown key \"size\" (known: align, color, font, note, shadow, text)"},
      {"screens.json", "{\"ref\": \"pausedScreen\"}", "{\"ref\": \"pausedScren\"}",
       ".fields.pausedScreen: no object or component labelled \"pausedScren\""},
      {"screens.json", "\"use\": \"Button\", \"name\": \"RetryButton\"", "\"use\": \"Button\", \"nme\": \"RetryButton\"",
       ".nme: the piece \"Button\" takes no \"nme\""},
      {"screens.json", "\"rect\": {\"top\": 0.8, \"size\": [1000, 190]}", "\"rect\": {\"top\": 0.8}",
       ".rect: a rectangle needs a \"size\""},
      {"models.json", "\"color\": \"$lamp_glow\"", "\"color\": \"$lamp_glw\"",
       "templates.Lantern[0].children[1].color: no parameter \"lamp_glw\" here (did you mean \"lamp_glow\""},
      {"models.json", "{\"instance\": \"$enemy\"", "{\"instance\": \"Puddle\"", ".instance: unknown template \"Puddle\""},
      {"screens.json", "\"font\": 72}", "\"font\": 72, \"font\": 70}", "the key \"font\" appears twice in one object"},
  };
  for (const auto& c : cases) {
    // Named by the replacement, as several cases edit the same file.
    SCOPED_TRACE(c.to);
    test_support::TempFolder folder("emberchef-objects");
    std::string text = ReadScript(c.file);
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    for (const char* name : {"models.json", "screens.json"}) {
      // The script is given both files, so both are written and only the one under test carries
      // the edit. The std::string makes this a comparison of text; two char pointers would compare
      // addresses.
      std::ofstream(folder.path() / name) << (name == std::string(c.file) ? text : ReadScript(name));
    }
    const fs::path edited = folder.path() / c.file;
    const CheckRun run = Check(EMBER_ASSETS_DIR, " --objects " + (folder.path() / "models.json").string() + " " +
                                                     (folder.path() / "screens.json").string());
    EXPECT_EQ(run.code, 2);
    // The line of the edit: every object of the data starts on the line it is written on.
    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
    EXPECT_NE(run.errors.find(edited.string() + ": line " + std::to_string(line) + ", column "), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
  }
}

}  // namespace
