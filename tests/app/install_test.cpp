// `cmake --install` of this build into a temporary prefix, moved elsewhere afterwards, and the
// installed game run headless from there, as a packager or a user of the Debian package would.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/shell_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::Shell;
using test_support::ShellRun;

// Installs the finished build into a temporary folder, moves it, and runs the game from the new
// place through Shell, judging it by exit code and printed text. SetUp does the install and the
// move before each TEST_F, so one test can delete the assets without spoiling the other.
// PlainBuild stands apart from the fixture: it configures the source tree afresh and reads the
// compile commands that CMake wrote.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also keeps the test body from running, so a build without the game is
    // reported as skipped, not failed.
    if (!fs::exists(fs::path(EMBER_BUILD_DIR) / "app" / "emberchef")) GTEST_SKIP() << "build the emberchef target first";
    const ShellRun install = Shell(std::string("\"") + EMBER_CMAKE_COMMAND + "\" --install \"" + EMBER_BUILD_DIR +
                              "\" --prefix \"" + (place.path() / "staged").string() + "\"");
    ASSERT_EQ(install.exitCode, 0) << install.output;
    // Moved after installing: nothing in it may point back at where it was made.
    fs::rename(place.path() / "staged", prefix);
  }
  // Must stay declared above prefix, whose initialiser reads it: members are initialised in the
  // order of declaration.
  test_support::TempFolder place{"emberchef-install"};
  fs::path prefix = place.path() / "moved";
};

TEST_F(Install, TheInstalledGamePlaysHeadlessWithItsOwnAssets) {
  const fs::path game = prefix / "bin" / "emberchef";
  const ShellRun version = Shell(game.string() + " --version");
  EXPECT_EQ(version.exitCode, 0);
  // The whole output is compared, so an extra line, such as a warning, fails the test too.
  EXPECT_EQ(version.output, "emberchef " EMBER_VERSION "\n");

  // No --assets is given, so the binary has to find the assets from its own location in the moved
  // prefix.
  const ShellRun play = Shell(game.string() + " --headless --autoplay --levels 1 --seed 1 --data-dir " +
                         (place.path() / "data").string());
  EXPECT_EQ(play.exitCode, 0) << play.output;
  EXPECT_NE(play.output.find("level 1 [Level1]: success"), std::string::npos) << play.output;
  EXPECT_NE(play.output.find(" | stored currentLevelNumber 1"), std::string::npos) << play.output;

  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "emberchef" / "build.json"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "applications" / "emberchef.desktop"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "emberchef.svg"));
}

TEST_F(Install, AnInstallWithoutItsAssetsSaysWhereTheyWereExpected) {
  // Only the assets go; the binary stays and can still start and report the loss.
  fs::remove_all(prefix / "share" / "emberchef");
  const ShellRun play = Shell((prefix / "bin" / "emberchef").string() + " --headless --autoplay --data-dir " +
                         (place.path() / "data").string());
  EXPECT_EQ(play.exitCode, 2);
  // The expected path is the one after the move, so a path fixed at build or install time would
  // not match.
  EXPECT_NE(play.output.find("the game's assets are not installed beside the binary: \"" +
                             (prefix / "share" / "emberchef").string() + "\" does not exist"),
            std::string::npos)
      << play.output;
  EXPECT_NE(play.output.find("pass --assets DIR"), std::string::npos) << play.output;
}

std::string ReadFile(const fs::path& file) {
  std::string text;
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return text;
  std::array<char, 65536> buffer{};
  // The last block is usually shorter than the buffer, so only the n characters read are appended;
  // a count of 0 ends the loop.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) text.append(buffer.data(), n);
  std::fclose(in);
  return text;
}

// A packager's compiler may warn where ours does not: warnings stop only the presets' builds.
TEST(PlainBuild, WarningsAreErrorsOnlyInThePresets) {
  test_support::TempFolder plain{"emberchef-plain-build"};
  // This only configures and compiles nothing; the flags are read from the commands CMake writes
  // down at that point.
  const ShellRun configure = Shell(std::string("\"") + EMBER_CMAKE_COMMAND + "\" -S \"" + EMBER_SOURCE_DIR + "\" -B \"" +
                                   plain.path().string() + "\" -G Ninja -DCMAKE_BUILD_TYPE=Release");
  ASSERT_EQ(configure.exitCode, 0) << configure.output;
  const std::string commands = ReadFile(plain.path() / "compile_commands.json");
  // Also shows that the file was read: ReadFile gives an empty text for a file it can't open, and
  // the next check alone would pass on that.
  EXPECT_NE(commands.find("-Wall"), std::string::npos);
  EXPECT_EQ(commands.find("-Werror"), std::string::npos);
  // The presets (the only builds that set EMBER_WARNINGS_AS_ERRORS) turn warnings into errors.
#ifndef EMBER_CONFIGURED_WITH_WARNINGS_AS_ERRORS
  GTEST_SKIP() << "this build was not configured by a preset (EMBER_WARNINGS_AS_ERRORS is off), so there is no "
                  "preset build whose -Werror could be checked; the plain build above was";
#endif
  EXPECT_NE(ReadFile(fs::path(EMBER_BUILD_DIR) / "compile_commands.json").find("-Werror"), std::string::npos);
}

}  // namespace
