// The game binary's screenshot run, as a script or a person at a shell would run it. It draws
// on SDL's offscreen driver: no display needed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/png.h"

#include "support/game_binary.h"

namespace {

namespace fs = std::filesystem;

using test_support::GameBinary;

using GameRun = test_support::ShellRun;

// Gives each test a scratch folder for its scripts and pictures, and runs the game as a separate
// process, so a test can judge it only by exit code, printed output and the files it leaves.
class WindowedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves SetUp at once and the test body is not run, but TearDown still is; dir_
    // is then empty and there is nothing to remove.
    if (!fs::exists(GameBinary())) GTEST_SKIP() << "build the emberchef target first: " << GameBinary();
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("emberchef-windowed-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Taking the error code keeps a failed clean-up from throwing and failing the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static GameRun Game(const std::string& arguments) { return test_support::RunGame(arguments); }
  std::string File(const char* name) const { return (dir_ / name).string(); }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(WindowedRun, SavesTheLastFrameAsAPngAndTheSameCommandGivesTheSamePicture) {
  // The unnamed stream is closed at the end of this statement, so the script is fully on disk
  // before the game reads it.
  std::ofstream(File("tap.txt")) << "# a tap\n20 press 540 900\n22 release 540 900\n";
  const std::string arguments = "--frames 40 --seed 7 --input " + File("tap.txt") + " --screenshot ";
  const GameRun first = Game(arguments + File("first.png"));
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("emberchef: frame 40 (540 x 960) saved to " + File("first.png")), std::string::npos)
      << first.output;
  const auto image = engine::ReadPngFile(File("first.png"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 540);
  EXPECT_EQ(image->height, 960);

  // Only the output name differs from the first run; seed, frame count and input are the same, so
  // the files must match byte for byte.
  const GameRun second = Game(arguments + File("second.png"));
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(Bytes(File("first.png")), Bytes(File("second.png")));
}

TEST_F(WindowedRun, BadScreenshotRequestsSayWhatIsWrong) {
  std::ofstream(File("bad.txt")) << "10 press 540\n";
  const struct {
    std::string arguments;
    int exitCode;
    std::string message;
  } cases[] = {
      {"--screenshot " + File("a.png"), 2, "--screenshot needs --frames N"},
      {"--frames 5", 2, "--frames and --input go with --screenshot FILE"},
      {"--screenshot " + File("a.png") + " --frames 5 --input " + File("bad.txt"), 2,
       File("bad.txt") + ":1: found 3 words"},
      {"--screenshot " + File("a.png") + " --frames 5 --input " + File("missing.txt"), 2,
       "input script " + File("missing.txt") + ": cannot be read"},
      {"--screenshot " + File("no/such/folder/a.png") + " --frames 2", 1, File("no/such/folder/a.png")},
  };
  for (const auto& c : cases) {
    const GameRun run = Game(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
  // Four of the cases are refused with code 2, and those that name a.png must not leave a picture
  // behind.
  EXPECT_FALSE(fs::exists(File("a.png")));
}

}  // namespace
