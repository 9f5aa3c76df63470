// The game binary's headless autoplay, run as the player's shell would run it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/preferences.h"
#include "support/game_binary.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The game binary of the same build: <build>/app/emberchef beside <build>/tests/app_tests.
using test_support::GameBinary;

// What one run left behind. The exit code stays -1 when the pipe could not be opened or the shell
// did not exit normally, which matches none of the codes the tests expect.
struct GameRun {
  int exitCode = -1;
  std::vector<std::string> lines;  // stdout
  std::string errors;              // stderr
};

// `game` is the command that starts the game: this build's binary unless another is given.
GameRun RunGame(const std::string& arguments, const std::string& game = GameBinary().string()) {
  // Standard error goes to a file because the pipe carries only standard output. The process id in
  // the name keeps test programs running side by side from sharing it.
  const fs::path errFile = fs::temp_directory_path() / ("emberchef-autoplay-err-" + std::to_string(::getpid()));
  // Nothing is quoted, so `game` may carry variable assignments or a setpriv prefix before the
  // binary. The shell opens the error file before it starts the command, so this works with the
  // test's own rights even when the game runs as another user.
  const std::string command = game + " " + arguments + " 2>" + errFile.string();
  GameRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::string line;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    // One fgets call yields at most 4095 characters, so a longer line arrives in pieces. They are
    // joined here until a newline ends the line, and only then is it recorded, without that
    // newline.
    line += buffer.data();
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      run.lines.push_back(line);
      line.clear();
    }
  }
  // pclose waits for the command to end, so the error file is complete when it is read below. Its
  // result is a wait status, not an exit code, and has to be unpacked.
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::FILE* err = std::fopen(errFile.c_str(), "r");
  if (err != nullptr) {
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), err) != nullptr) run.errors += buffer.data();
    std::fclose(err);
  }
  fs::remove(errFile);
  return run;
}

// Picks the per-level results by prefix, in the order they were printed. "level 1: stuck: ..."
// counts as one, while "done: 2 level(s) played" does not. An empty result is how the tests see
// that nothing was played.
std::vector<std::string> LevelLines(const GameRun& run) {
  std::vector<std::string> levels;
  for (const std::string& line : run.lines) {
    if (line.starts_with("level ")) levels.push_back(line);
  }
  return levels;
}

// Skips its tests when the game has not been built, and after each test deletes the folders that
// test asked for.
class Autoplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(GameBinary())) GTEST_SKIP() << "build the emberchef target first: " << GameBinary();
  }
  void TearDown() override {
    // The error code overload keeps a folder that cannot be deleted from throwing out of the
    // cleanup.
    std::error_code ignored;
    for (const fs::path& dir : dirs) fs::remove_all(dir, ignored);
  }
  // Only makes up a path and remembers it for TearDown; nothing is created, so a test may turn it
  // into a folder, a file or a copy. The process id and a count shared by all tests keep paths
  // apart: the third call in process 500 ends in "-500-3".
  std::string NewDataDir() {
    static std::atomic<int> counter{0};
    dirs.push_back(fs::temp_directory_path() /
                   ("emberchef-autoplay-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)));
    return dirs.back().string();
  }
  std::vector<fs::path> dirs;
};

TEST_F(Autoplay, PlaysTheLevelsAndASeedRepeatsTheRunExactly) {
  // Each run gets a new folder, since progress stored by the first could otherwise start the
  // second on another level.
  const GameRun first = RunGame("--headless --autoplay --levels 2 --seed 11 --data-dir " + NewDataDir());
  const GameRun second = RunGame("--headless --autoplay --levels 2 --seed 11 --data-dir " + NewDataDir());
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  const std::vector<std::string> levels = LevelLines(first);
  ASSERT_EQ(levels.size(), 2u) << first.errors;
  EXPECT_TRUE(levels[0].starts_with("level 1 [Level1]: ")) << levels[0];
  EXPECT_NE(levels[0].find(" | stored currentLevelNumber "), std::string::npos) << levels[0];
  // Whole lines are compared, so every detail printed for a level has to repeat, not just whether
  // it was won.
  EXPECT_EQ(LevelLines(second), levels);
  EXPECT_TRUE(first.lines.back().starts_with("done: 2 level(s) played")) << first.lines.back();
}

TEST_F(Autoplay, ASecondRunContinuesWhereTheFirstStopped) {
  const std::string dataDir = NewDataDir();
  const GameRun first = RunGame("--headless --autoplay --levels 1 --seed 3 --data-dir " + dataDir);
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  ASSERT_EQ(LevelLines(first).size(), 1u);
  // The test does not depend on how seed 3 plays out: after a win the second run has to open
  // Level2, after a loss Level1 again.
  const bool firstSucceeded = LevelLines(first)[0].find("]: success") != std::string::npos;

  const GameRun second = RunGame("--headless --autoplay --levels 1 --seed 3 --data-dir " + dataDir);
  ASSERT_EQ(second.exitCode, 0) << second.errors;
  ASSERT_EQ(LevelLines(second).size(), 1u);
  EXPECT_TRUE(LevelLines(second)[0].starts_with(firstSucceeded ? "level 2 [Level2]: " : "level 1 [Level1]: "))
      << LevelLines(second)[0];
}

// Each case has to end with exit code 2, name the offending option or value, and print no level
// line. In "1,,2" the piece between the commas is empty, so the message quotes "".
TEST_F(Autoplay, BadCommandLinesSayWhatIsWrong) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--headless --autoplay --levels 0", "--levels \"0\": expected a whole number of levels, 1 or more"},
      {"--headless --autoplay --seed -4", "--seed \"-4\": expected a whole number"},
      {"--headless --autoplay --data-dir", "--data-dir needs a value"},
      {"--headless --fly", "unknown option \"--fly\""},
      {"--headless", "--headless needs --autoplay"},
      {"--headless --autoplay --player expert", "--player \"expert\": expected perfect or human"},
      {"--report /nonexistent/r --levels 1,,2", "\"\" is not a level; expected level numbers"},
      {"--report /nonexistent/r --seeds 0", "--seeds \"0\": expected a whole number of seeds"},
      {"--headless --autoplay --levels 1,2", "a list of levels goes with --report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const GameRun run = RunGame(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_TRUE(LevelLines(run).empty());
  }
}

TEST_F(Autoplay, AnAssetsFolderThatIsNotOneIsRefused) {
  const fs::path notAssets = NewDataDir();
  // With scenes/ present but no build.json, the third case can only be refused for the missing
  // file.
  fs::create_directories(notAssets / "scenes");
  const struct {
    std::string folder;
    std::string message;
  } cases[] = {
      {"/nonexistent/assets", "--assets: \"/nonexistent/assets\" does not exist"},
      {"/proc/self/exe", "--assets: \"/proc/self/exe\" is not a folder"},
      {notAssets.string(), "--assets: \"" + notAssets.string() + "\" holds no build.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const GameRun run = RunGame("--headless --autoplay --assets " + c.folder + " --data-dir " + NewDataDir());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("expected a folder like the game's assets"), std::string::npos) << run.errors;
    EXPECT_TRUE(LevelLines(run).empty());
  }
}

TEST_F(Autoplay, AnEditedCopyOfTheAssetsIsPlayedAndItsErrorsNameTheFile) {
  const fs::path copy = NewDataDir();
  // From <build>/app/emberchef two steps up give <build>, whose share/emberchef holds the assets.
  // canonical throws if that folder is not there.
  fs::copy(fs::canonical(GameBinary().parent_path().parent_path() / "share" / "emberchef"), copy,
           fs::copy_options::recursive);
  // The untouched copy has to play first; otherwise the failure below could come from the copying
  // and not from the edit.
  const GameRun good = RunGame("--headless --autoplay --levels 1 --seed 1 --assets " + copy.string() +
                               " --data-dir " + NewDataDir());
  EXPECT_EQ(good.exitCode, 0) << good.errors;
  ASSERT_EQ(LevelLines(good).size(), 1u) << good.errors;

  std::FILE* file = std::fopen((copy / "scenes" / "Level1.json").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("{\"objects\": [", file);
  std::fclose(file);
  const GameRun broken = RunGame("--headless --autoplay --levels 1 --seed 1 --assets " + copy.string() +
                                 " --data-dir " + NewDataDir());
  // The exit code is 1, not 2: build.json and scenes/ are still there, so the folder is accepted
  // and the run fails only when the level is loaded.
  EXPECT_EQ(broken.exitCode, 1);
  ASSERT_FALSE(broken.lines.empty());
  EXPECT_TRUE(broken.lines.back().starts_with("level 1: stuck: the scene could not be loaded: ")) << broken.lines.back();
  EXPECT_NE(broken.lines.back().find("scenes/Level1.json: malformed JSON at line 1, column 14"), std::string::npos)
      << broken.lines.back();
}

// With no service set up (the default) nothing is ever sent and no window opens: the loader's
// own list of what it mapped, dlopen included, has neither the network library nor SDL or GL.
TEST_F(Autoplay, ARunWithNoServiceSetUpMapsNeitherTheNetworkNorTheWindowLibraries) {
  const fs::path loads = fs::path(NewDataDir()) / "loads";
  // The folder has to exist before the run, because the loader creates its log files but not the
  // folder around them.
  fs::create_directories(loads);
  // The assignments stand before the binary in the shell command, so they apply to the game alone
  // and not to this test program.
  const std::string traced = "LD_DEBUG=files LD_DEBUG_OUTPUT=" + (loads / "log").string() + " " + GameBinary().string();
  const GameRun run = RunGame("--headless --autoplay --levels 1 --seed 2 --data-dir " + NewDataDir(), traced);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ASSERT_EQ(LevelLines(run).size(), 1u);
  std::string mapped;
  for (const fs::directory_entry& file : fs::directory_iterator(loads)) {  // one log per process
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);) {
      // Keeps each entry from "file=" on, so the searches below match a library's name only where
      // it directly follows that mark.
      if (const std::size_t at = line.find("file="); at != std::string::npos) mapped += line.substr(at) + "\n";
    }
  }
  // Proves that the log was written and read. With an empty one, every check below for a missing
  // library would pass without showing anything.
  ASSERT_NE(mapped.find("file=libsqlite3.so"), std::string::npos) << "the loader listed nothing:\n" << mapped;
  for (const char* library : {"libcurl", "libcrypto", "libSDL2", "libGLESv2", "libEGL", "libX11", "libpulse"}) {
    EXPECT_EQ(mapped.find(std::string("file=") + library), std::string::npos) << library << " was mapped:\n" << mapped;
  }
}

TEST_F(Autoplay, VersionIsOneLine) {
  const GameRun run = RunGame("--version");
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_TRUE(run.lines[0].starts_with("emberchef ")) << run.lines[0];
}

TEST_F(Autoplay, ADataDirThatIsAFileIsRefused) {
  const std::string path = NewDataDir();
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const GameRun run = RunGame("--headless --autoplay --data-dir " + path);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("is a file"), std::string::npos) << run.errors;
  EXPECT_TRUE(LevelLines(run).empty());
}

// Ends in a space so that a command can follow directly. Clearing the groups drops the
// supplementary groups that root would otherwise pass on.
constexpr const char* AS_NOBODY = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// This build's binary when nobody may run it, else a copy installed where nobody can (a build
// tree under a private home folder, say).
std::string BinaryNobodyCanRun() {
  // Worked out once, on the first call, because the trial run and the install are slow; later
  // calls reuse the path.
  static const std::string binary = []() -> std::string {
    if (std::system((AS_NOBODY + GameBinary().string() + " --version > /dev/null 2>&1").c_str()) == 0) {
      return GameBinary().string();
    }
    // Static, because the returned path points into this folder, which has to outlast the lambda.
    static test_support::TempFolder installed("emberchef-autoplay-install");
    // These bits make mode 0755, so a user who is neither owner nor in the group can still enter
    // the folder and reach the copy.
    fs::permissions(installed.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    const std::string install = std::string("\"") + EMBER_CMAKE_COMMAND + "\" --install \"" + EMBER_BUILD_DIR +
                                "\" --prefix \"" + installed.path().string() + "\" > /dev/null";
    // If the install fails, the build's own binary is returned although the trial run as nobody
    // failed.
    if (std::system(install.c_str()) != 0) return GameBinary().string();
    return (installed.path() / "bin" / "emberchef").string();
  }();
  return binary;
}

// Root may write anything: permission bits only apply to an ordinary user. As root the game
// runs as nobody, who owns `dataDir`.
std::string AsOrdinaryUser(const fs::path& dataDir) {
  // An ordinary user is already bound by permission bits and could not give files away, so the
  // plain binary will do.
  if (::geteuid() != 0) return GameBinary().string();
  ::chown(dataDir.c_str(), 65534, 65534);
  // Has to be repeated before every run: the folder is empty the first time, and later holds files
  // that the test itself may have added as root.
  for (const auto& entry : fs::recursive_directory_iterator(dataDir)) ::chown(entry.path().c_str(), 65534, 65534);
  return AS_NOBODY + BinaryNobodyCanRun();
}

// Each case wins Level1 with the store writable, locks one part of the store, and plays on. The
// second run has to report the unsaved progress with its cause and exit with 3, and the store has
// to keep its old value.
TEST_F(Autoplay, ProgressThatCannotBeWrittenIsReportedAsNotSaved) {
  const struct {
    const char* name;
    // Called between the two runs, when the first has already created preferences.db.
    std::function<void(const fs::path&)> lock;
    const char* cause;
  } cases[] = {
      {"read-only file", [](const fs::path& d) { fs::permissions(d / "preferences.db", fs::perms::owner_read); },
       "cannot be written (mode 0400"},
      {"read-only folder",
       [](const fs::path& d) { fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec); },
       "the folder"},
      {"read-only write-ahead log",
       [](const fs::path& d) {
         std::fclose(std::fopen((d / "preferences.db-wal").c_str(), "w"));
         ::chown((d / "preferences.db-wal").c_str(), 65534, 65534);
         fs::permissions(d / "preferences.db-wal", fs::perms::owner_read);
       },
       "write-ahead log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dataDir = NewDataDir();
    fs::create_directories(dataDir);
    const std::string arguments = "--headless --autoplay --levels 1 --seed 1 --data-dir " + dataDir.string();
    const GameRun first = RunGame(arguments, AsOrdinaryUser(dataDir));
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    // Seed 1 has to win here: only a win stores 1, the value that the final check expects to
    // survive. at(0) throws if no level line was printed, which guards the indexing after it.
    ASSERT_NE(LevelLines(first).at(0).find("success"), std::string::npos) << LevelLines(first)[0];
    ASSERT_NE(LevelLines(first)[0].find(" | stored currentLevelNumber 1"), std::string::npos) << LevelLines(first)[0];

    c.lock(dataDir);
    const GameRun second = RunGame(arguments, AsOrdinaryUser(dataDir));
    EXPECT_EQ(second.exitCode, 3) << second.errors;
    ASSERT_EQ(LevelLines(second).size(), 1u) << second.errors;
    const std::string line = LevelLines(second)[0];
    EXPECT_EQ(line.find("stored currentLevelNumber"), std::string::npos) << line;
    // The second run starts at the stored 1, so the win it cannot save would have made it 2.
    EXPECT_NE(line.find(" | NOT SAVED: currentLevelNumber 2 is not in the store ("), std::string::npos) << line;
    EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    EXPECT_TRUE(second.lines.back().starts_with("progress NOT saved: ")) << second.lines.back();

    // The folder is unlocked first, so that the store can be opened below and TearDown can delete
    // its files.
    fs::permissions(dataDir, fs::perms::owner_all);
    for (const char* name : {"preferences.db", "preferences.db-wal", "preferences.db-shm"}) {
      // The log and its index need not exist at this point, so a failure to change their mode is
      // ignored.
      std::error_code ignored;
      fs::permissions(dataDir / name, fs::perms::owner_read | fs::perms::owner_write, ignored);
    }
    // Opens the store directly, without the game, to show that the failed write left the earlier
    // progress intact.
    EXPECT_EQ(engine::Preferences(dataDir / "preferences.db").GetInt("currentLevelNumber"), 1);
  }
}

}  // namespace
