/*
 * Checks that polling a folder tree reports the watched files that changed, appeared or vanished
 * since the last poll, each once. The files present at construction are the starting point, so the
 * first poll is empty.
 */
#include "engine/file_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::trunc) << text;
}

TEST(FileWatcher, ReportsChangedAddedAndRemovedWatchedFiles) {
  test_support::TempFolder folder("emberchef-watch");
  const fs::path root = folder.path();
  Write(root / "scenes/A.json", "{}");
  Write(root / "scenes/B.json", "{}");
  Write(root / "notes.txt", "x");
  // The filter receives paths relative to the root, and the results are relative too.
  engine::FileWatcher watcher(root, [](const fs::path& relative) { return relative.extension() == ".json"; });
  EXPECT_TRUE(watcher.Poll().empty());

  // The same size, a later time: a save that changed one character.
  Write(root / "scenes/A.json", "[]");
  fs::last_write_time(root / "scenes/A.json", fs::last_write_time(root / "scenes/A.json") + std::chrono::seconds(1));
  Write(root / "templates/C.json", "{}");
  fs::remove(root / "scenes/B.json");
  Write(root / "notes.txt", "not watched");
  // The list is in path order, not in the order of the edits: C was written before B was removed.
  EXPECT_EQ(watcher.Poll(), (std::vector<fs::path>{"scenes/A.json", "scenes/B.json", "templates/C.json"}));
  // Once seen, a change is not reported again.
  EXPECT_TRUE(watcher.Poll().empty());
}

}  // namespace
