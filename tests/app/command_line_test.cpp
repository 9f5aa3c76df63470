// Command lines the game refuses, run as a person at a shell would: each says what is wrong
// and what it needs, and plays nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/game_binary.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::GameBinary;

using GameRun = test_support::ShellRun;

GameRun Game(const std::string& arguments) { return test_support::RunGame(arguments); }

// Gives each test its own folder and skips when the game has not been built.
class CommandLine : public ::testing::Test {
 protected:
  // The video driver is set in this process's environment, which the games it starts inherit, so
  // screenshot runs need no display.
  void SetUp() override {
    if (!fs::exists(GameBinary())) GTEST_SKIP() << "build the emberchef target first: " << GameBinary();
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  test_support::TempFolder folder{"emberchef-command-line"};
  // Paths go into the command lines unquoted, so they must not contain spaces.
  std::string Path(const char* name) const { return (folder.path() / name).string(); }
};

TEST_F(CommandLine, WrongCombinationsAndFoldersAreRefusedWithWhatTheyNeed) {
  // build.json without scenes/, and a complete folder nobody but root may read.
  fs::create_directories(Path("no-scenes"));
  std::ofstream(Path("no-scenes/build.json")) << R"({"scenes": []})";
  // This folder has both things the check looks for, so only its permissions can get it refused.
  // The mode is removed last, after its contents are written.
  fs::create_directories(Path("locked/scenes"));
  std::ofstream(Path("locked/build.json")) << R"({"scenes": []})";
  ::chmod(Path("locked").c_str(), 0);
  // Keeps any progress a run might store inside the test's folder.
  const std::string data = " --data-dir " + Path("data");

  const struct {
    std::string arguments;
    std::string message;
    // Set where the refusal depends on permission bits: root could read the locked folder, and the
    // case would not be refused.
    bool asOrdinaryUser;
  } cases[] = {
      {"--headless --autoplay --assets " + Path("no-scenes") + data,
       "--assets: \"" + Path("no-scenes") + "\" holds no scenes/ folder", false},
      {"--headless --autoplay --assets " + Path("locked") + data,
       "--assets: \"" + Path("locked") + "\" cannot be read (Permission denied)", true},
      {"--headless --autoplay --chef-taps 3" + data, "--chef-taps needs --screenshot FILE", false},
      {"--screenshot " + Path("a.png") + " --frames 2 --chef-taps 3" + data, "--chef-taps needs --autoplay", false},
      {"--headless --autoplay --trace" + data, "--trace needs --screenshot FILE", false},
      {"--demo --headless", "--demo runs the engine's demo scene on its own and takes no --headless", false},
      {"--demo --autoplay", "takes no --autoplay (it takes only --assets)", false},
      {"--demo --levels 2", "takes no --levels", false},
      {"--headless --player human" + data, "--player needs --autoplay", false},
      {"--headless --autoplay --seeds 5" + data, "--seeds needs --report", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    GameRun run;
    if (c.asOrdinaryUser) {
      // The callback can hand back only a string, so the exit code and the output travel as one,
      // with a newline between them.
      const std::string outcome = test_support::AsOrdinaryUser(folder.path(), [&]() -> std::string {
        const GameRun child = Game(c.arguments);
        return std::to_string(child.exitCode) + "\n" + child.output;
      });
      // Splits at the first newline only: "2\nfirst\nsecond" gives exit code 2 and the output
      // "first\nsecond", whose own newlines survive.
      run.exitCode = std::stoi(outcome.substr(0, outcome.find('\n')));
      run.output = outcome.substr(outcome.find('\n') + 1);
    } else {
      run = Game(c.arguments);
    }
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // No level may appear in the output, so the refusal came before any play.
    EXPECT_EQ(run.output.find("Level 1"), std::string::npos) << run.output;
  }
  // One refused command line named this file, and it must not have been created.
  EXPECT_FALSE(fs::exists(Path("a.png")));
}

// A screenshot run sends nothing on purpose; its clients say that, not that the build lacks them.
TEST_F(CommandLine, AScreenshotRunSaysWhyItsClientsAreOff) {
  // Neither --headless nor --autoplay is given, so the run opens its window on the offscreen
  // driver chosen in SetUp and ends after three frames.
  const GameRun run = Game("--screenshot " + Path("shot.png") + " --frames 3 --data-dir " + Path("data"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("screenshot runs send nothing"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("EMBER_NETWORK_CLIENTS is off"), std::string::npos) << run.output;
}

}  // namespace
