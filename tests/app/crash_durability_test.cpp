// The headless game killed with SIGKILL at random moments, again and again on one data folder,
// as a phone kills a game in the background: after every kill the store must open undamaged,
// progress must never go back, and the main file alone (without its write-ahead log) must hold
// everything saved before the run that was killed. Bounded: KILLS runs of at most
// MAX_RUN_MILLISECONDS each. The seed is drawn and printed; EMBER_CRASH_SEED=N repeats its kill
// moments and game seeds (how far a run gets by then still depends on the machine).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/preferences.h"
#include "support/game_binary.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int KILLS = 24;
constexpr int MAX_RUN_MILLISECONDS = 300;

using test_support::GameBinary;

std::uint64_t CrashSeed() {
  if (const char* given = std::getenv("EMBER_CRASH_SEED")) return std::strtoull(given, nullptr, 10);
  return std::random_device{}();
}

// Starts the game playing many levels with its output thrown away.
pid_t StartGame(const fs::path& dataDir, std::uint64_t seed) {
  const std::string binary = GameBinary().string();
  const std::string seedText = std::to_string(seed);
  const std::string dataText = dataDir.string();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    const char* argv[] = {binary.c_str(), "--headless", "--autoplay", "--levels", "1000", "--seed",
                          seedText.c_str(), "--data-dir", dataText.c_str(), nullptr};
    ::execv(binary.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  return child;
}

struct StoreState {
  bool opened = false;
  bool damaged = false;
  int level = -1;
};

StoreState Read(const fs::path& file) {
  StoreState state;
  engine::LogCapture log;
  engine::Preferences store(file);
  state.opened = store.persistent();
  state.damaged = log.Contains("damaged");
  state.level = store.GetInt("currentLevelNumber", 0);  // absent: level 0, as the game reads it
  return state;
}

TEST(CrashDurability, KillsAtRandomMomentsNeverLoseOrDamageSavedProgress) {
  if (!fs::exists(GameBinary())) GTEST_SKIP() << "build the emberchef target first: " << GameBinary();
  const std::uint64_t seed = CrashSeed();
  std::printf("crash durability: seed %llu (EMBER_CRASH_SEED=%llu repeats this run)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  std::fflush(stdout);  // before the forks, which would print it again
  RecordProperty("crash_seed", std::to_string(seed));
  SCOPED_TRACE("EMBER_CRASH_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> moment(0, MAX_RUN_MILLISECONDS);

  test_support::TempFolder folder("emberchef-crash");
  const fs::path dataDir = folder.path() / "data";
  const fs::path file = dataDir / "preferences.db";
  const fs::path alone = folder.path() / "main-file-alone.db";
  int savedBefore = 0;  // what the store held, log included, before the run now killed
  int kills = 0;
  for (int run = 0; run < KILLS; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const int after = moment(random);
    const pid_t game = StartGame(dataDir, random());
    ASSERT_GT(game, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    ::kill(game, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    if (WIFSIGNALED(status)) ++kills;
    if (!fs::exists(file)) continue;  // killed before the store was made

    // The main file alone first, as a lost or damaged log would leave it.
    fs::copy_file(file, alone, fs::copy_options::overwrite_existing);
    const StoreState mainFile = Read(alone);
    fs::remove(alone);
    const StoreState withLog = Read(file);
    ASSERT_TRUE(withLog.opened && !withLog.damaged) << "killed after " << after << " ms";
    ASSERT_TRUE(mainFile.opened && !mainFile.damaged) << "killed after " << after << " ms";
    EXPECT_GE(withLog.level, savedBefore) << "progress went back; killed after " << after << " ms";
    EXPECT_GE(mainFile.level, savedBefore) << "the main file alone lost saved progress; killed after " << after
                                           << " ms";
    savedBefore = std::max(savedBefore, withLog.level);
  }
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
  }
  EXPECT_GT(kills, KILLS / 2) << "most runs must be killed mid-way, not end by themselves";
  std::printf("crash durability: %d kills, the store holds level %d\n", kills, savedBefore);

  // A last run to its end continues from what the kills left and saves into the main file.
  const std::string finish = GameBinary().string() + " --headless --autoplay --levels 1 --seed 1 --data-dir " +
                             dataDir.string() + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(finish.c_str()), 0);
  fs::copy_file(file, alone, fs::copy_options::overwrite_existing);
  EXPECT_GE(Read(alone).level, savedBefore);
  EXPECT_EQ(Read(alone).level, Read(file).level);
}

}  // namespace
