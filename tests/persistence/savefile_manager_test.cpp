/*
 * Checks how SavefileManager moves a GameplayData record into the world's preferences store and
 * back, and which stored values count as absent. The fixture builds a world on a data folder of
 * its own. Tests write through the manager or straight into store(), then read from the other
 * side, so a matching mistake in saving and loading can't hide itself. The durability and failure
 * tests also open the same file through a second Preferences object, which sees only what has been
 * committed.
 */
#include "persistence/savefile_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/preferences.h"
#include "engine/world.h"

namespace com::bramblewick::utility {
namespace {

namespace fs = std::filesystem;

class SavefileManagerTest : public ::testing::Test {
 protected:
  SavefileManagerTest() {
    // The process id keeps parallel test runs apart and the counter keeps fixtures within one
    // process apart, so the first folder of process 812 ends in "-812-1".
    static std::atomic<int> counter{0};
    dataDir = fs::temp_directory_path() /
              ("emberchef-savefile-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // MakeWorld() reads dataDir, so the folder name has to be set first.
    world = MakeWorld();
    saves = &world->CreateObject("MoxTools").AddComponent<SavefileManager>();
  }
  ~SavefileManagerTest() override {
    // The world goes first so that its store is closed before the folder is deleted. The
    // error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    world.reset();
    std::error_code ignored;
    fs::remove_all(dataDir, ignored);
  }
  // Builds a world on the current dataDir. Calling it again gives a second world over the same
  // saved file, which is how the durability test imitates a restart.
  std::unique_ptr<engine::World> MakeWorld() {
    engine::WorldSettings settings;
    settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    settings.dataDir = dataDir;
    return std::make_unique<engine::World>(settings);
  }
  engine::Preferences& store() { return world->preferences(); }

  fs::path dataDir;
  std::unique_ptr<engine::World> world;
  SavefileManager* saves = nullptr;
};

TEST_F(SavefileManagerTest, EmptyStoreLoadsARecordOfZeros) {
  std::shared_ptr<GameplayData> record = saves->LoadGameData();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*record, GameplayData{});
}

// A value counts only if it is stored in the kind the loader asks for, so a level stored as the
// text "7" loads as 0, not 7. The flag is true for exactly 1; the cases 2 and -1 both load as
// false.
TEST_F(SavefileManagerTest, EachKeyIsReadOnItsOwnWithItsDefault) {
  const struct {
    const char* name;
    std::function<void(engine::Preferences&)> store;
    GameplayData expected;
  } cases[] = {
      {"only the level", [](engine::Preferences& p) { p.SetInt("currentLevelNumber", 7); },
       GameplayData{.currentLevelNumber = 7}},
      {"flag 1 is true", [](engine::Preferences& p) { p.SetInt("isGameoverSuccess", 1); },
       GameplayData{.isGameoverSuccess = true}},
      {"flag 2 is false", [](engine::Preferences& p) { p.SetInt("isGameoverSuccess", 2); }, GameplayData{}},
      {"flag -1 is false", [](engine::Preferences& p) { p.SetInt("isGameoverSuccess", -1); }, GameplayData{}},
      {"flag stored as a float is absent", [](engine::Preferences& p) { p.SetFloat("isGameoverSuccess", 1.0f); },
       GameplayData{}},
      {"negative level and score unchanged",
       [](engine::Preferences& p) {
         p.SetInt("currentLevelNumber", -3);
         p.SetInt("gameScore", -40);
       },
       GameplayData{.gameScore = -40, .currentLevelNumber = -3}},
      {"only the times",
       [](engine::Preferences& p) {
         p.SetFloat("gameStartTime", 1.5f);
         p.SetFloat("gameEndTime", 9.25f);
         p.SetFloat("totalLevelCompletedTime", 7.75f);
       },
       GameplayData{.gameStartTime = 1.5f, .gameEndTime = 9.25f, .totalLevelCompletedTime = 7.75f}},
      {"a level stored as text is absent", [](engine::Preferences& p) { p.SetString("currentLevelNumber", "7"); },
       GameplayData{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the level 7 from the first case would still be there when the next case expects
    // 0.
    store().DeleteAll();
    c.store(store());
    EXPECT_EQ(*saves->LoadGameData(), c.expected);
  }
}

TEST_F(SavefileManagerTest, SaveWritesSixEntriesKeyByKeyInTheirKinds) {
  // The three times have exact binary forms, so the float comparisons below can use plain
  // equality.
  const GameplayData record{.gameScore = 120,
                            .currentLevelNumber = 9,
                            .gameStartTime = 3.5f,
                            .gameEndTime = 12.25f,
                            .totalLevelCompletedTime = 8.75f,
                            .isGameoverSuccess = true};
  saves->SaveGameData(record);
  // Integers under the flag and the two counts; a float read of them finds no float.
  EXPECT_EQ(store().GetInt("isGameoverSuccess", -1), 1);
  // The fallback -1 occurs nowhere in the record, so getting it back means that no entry of that
  // kind exists.
  EXPECT_EQ(store().GetInt("gameScore", -1), 120);
  EXPECT_EQ(store().GetInt("currentLevelNumber", -1), 9);
  EXPECT_EQ(store().GetFloat("gameScore", -1.0f), -1.0f);
  // Floats under the three times; an integer read of them finds no integer.
  EXPECT_EQ(store().GetFloat("gameStartTime", -1.0f), 3.5f);
  EXPECT_EQ(store().GetFloat("gameEndTime", -1.0f), 12.25f);
  EXPECT_EQ(store().GetFloat("totalLevelCompletedTime", -1.0f), 8.75f);
  EXPECT_EQ(store().GetInt("gameEndTime", -1), -1);

  // A false flag is written as 0, never deleted.
  saves->SaveGameData(GameplayData{});
  // The previous save left 1 here, so finding 0 shows that the second save overwrote the entry.
  EXPECT_TRUE(store().HasKey("isGameoverSuccess"));
  EXPECT_EQ(store().GetInt("isGameoverSuccess", -1), 0);
}

TEST_F(SavefileManagerTest, SavedRecordIsDurableAndLoadsBackFieldForField) {
  const GameplayData record{.gameScore = -7,
                            .currentLevelNumber = -3,
                            .gameStartTime = 0.125f,
                            .gameEndTime = 1e6f,
                            .totalLevelCompletedTime = -2.5f,
                            .isGameoverSuccess = true};
  saves->SaveGameData(record);
  // Committed by the save itself: a store opened beside this one, as the next run would, sees it.
  {
    // The first store is still open here, so this one can only learn the value from the file.
    engine::Preferences nextRun(store().file());
    EXPECT_EQ(nextRun.GetInt("currentLevelNumber"), -3);
  }
  // The replacement is built before the old world is destroyed. Afterwards saves still points at
  // the old world's component, so the record is loaded through reopened.
  world = MakeWorld();
  SavefileManager& reopened = world->CreateObject("MoxTools").AddComponent<SavefileManager>();
  EXPECT_EQ(*reopened.LoadGameData(), record);
}

TEST_F(SavefileManagerTest, LoadReturnsANewRecordEachTime) {
  std::shared_ptr<GameplayData> first = saves->LoadGameData();
  // Changing the returned record to 4 touches neither the store nor a later result: the next load
  // still gives the default 0.
  first->currentLevelNumber = 4;
  EXPECT_EQ(saves->LoadGameData()->currentLevelNumber, 0);
}

TEST_F(SavefileManagerTest, FailingStoreReachesTheCallerAndKeepsTheRecordPending) {
  store().Save();  // creates the file
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(store().file().c_str(), &blocker), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so the commit inside SaveGameData fails
  // while reads stay possible.
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const GameplayData record{.currentLevelNumber = 5, .isGameoverSuccess = true};
  EXPECT_THROW(saves->SaveGameData(record), engine::PreferencesError);
  // Nothing is lost: the entries wait in the store and the next commit writes them.
  EXPECT_EQ(*saves->LoadGameData(), record);

  // The lock has to be released before the retry, or the Save() below would fail as well.
  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  store().Save();
  engine::Preferences nextRun(store().file());
  EXPECT_EQ(nextRun.GetInt("currentLevelNumber"), 5);
  EXPECT_EQ(nextRun.GetInt("isGameoverSuccess"), 1);
}

}  // namespace
}  // namespace com::bramblewick::utility
