/*
 * Makes the preferences store fail in two ways, by a lock held elsewhere and by a path that is no
 * file, and checks that the notice appears. It is judged both by its own state and by the label
 * found in the world. The notice updates with the frames, so each check follows at least one.
 */
#include "gameplay/unsaved_progress_notice.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "engine/object.h"
#include "engine/preferences.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"

namespace {

// Finds the label by its text and only if it is active and enabled, so a hidden label counts as
// not shown. Returns null when there is none.
const engine::UiLabel* ShownLine(engine::World& world) {
  for (const engine::UiLabel* label : world.FindComponents<engine::UiLabel>()) {
    if (label->text() == UnsavedProgressNotice::TEXT && label->isActiveAndEnabled()) return label;
  }
  return nullptr;
}

TEST(UnsavedProgressNotice, ShowsWhileAFailedSaveIsPendingAndGoesOnceItIsWritten) {
  spine_testing::SpineWorld world;
  UnsavedProgressNotice& notice = UnsavedProgressNotice::AddTo(*world);
  world.Frames(1);
  EXPECT_FALSE(notice.shown());
  EXPECT_EQ(ShownLine(*world), nullptr);

  // Another connection holding the write lock makes the save fail, whoever runs the test.
  const std::filesystem::path file = world->preferences().file();
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once rather than at the first write.
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  world->preferences().SetInt("currentLevelNumber", 3);
  // The failed save throws but keeps the value pending, which is what the notice reports and what
  // a later commit can still write.
  EXPECT_THROW(world->preferences().Save(), engine::PreferencesError);
  world.Frames(1);
  EXPECT_TRUE(notice.shown());
  EXPECT_NE(ShownLine(*world), nullptr);

  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  world.Frames(2);  // the frame's commit retries, the next frame sees it written
  EXPECT_FALSE(notice.shown());
  EXPECT_EQ(ShownLine(*world), nullptr);
  // Opens the file afresh, so the value must have reached the disk and not just the world's
  // memory.
  EXPECT_EQ(engine::Preferences(file).GetInt("currentLevelNumber"), 3);
}

TEST(UnsavedProgressNotice, ShowsFromTheStartWhenTheStoreHasNoFile) {
  spine_testing::SpineWorld world;
  const std::filesystem::path file = world->preferences().file();
  std::filesystem::remove(file);
  // A directory in the file's place cannot be opened as a database, so the reopened world has a
  // store without a file.
  std::filesystem::create_directory(file);
  world.Reopen(spine_testing::FixtureAssets("empty"));
  UnsavedProgressNotice& notice = UnsavedProgressNotice::AddTo(*world);
  world.Frames(1);
  EXPECT_TRUE(notice.shown());
  EXPECT_NE(ShownLine(*world), nullptr);
}

}  // namespace
