#include "engine/damaged_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

fs::path Named(const fs::path& file, const std::string& suffix) { return file.string() + suffix; }

// Copies are numbered from 1 and a number is taken while any file of that copy is there, its
// log alone included; the side files move with their database.
TEST(DamagedFile, TakesTheLowestFreeNumberAndMovesTheSideFilesWithIt) {
  test_support::TempFolder folder;
  const fs::path file = folder.path() / "store.db";
  WriteBytes(Named(file, ".damaged-1"), "older");
  WriteBytes(Named(file, ".damaged-2-wal"), "an older copy's log");
  WriteBytes(file, "damaged");
  WriteBytes(Named(file, "-wal"), "its log");
  WriteBytes(Named(file, "-shm"), "its index");

  const Result<fs::path> aside = MoveDamagedFileAside(file);
  ASSERT_TRUE(aside) << aside.error();
  EXPECT_EQ(*aside, Named(file, ".damaged-3"));
  EXPECT_EQ(ReadBytes(*aside), "damaged");
  EXPECT_EQ(ReadBytes(Named(*aside, "-wal")), "its log");
  EXPECT_EQ(ReadBytes(Named(*aside, "-shm")), "its index");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(Named(file, "-wal")));
  EXPECT_EQ(ReadBytes(Named(file, ".damaged-1")), "older");
  EXPECT_EQ(ReadBytes(Named(file, ".damaged-2-wal")), "an older copy's log");
}

// Past the limit nothing moves and nothing is overwritten: the damaged file stays where it is.
TEST(DamagedFile, PastTheLimitRefusesAndOverwritesNothing) {
  test_support::TempFolder folder;
  const fs::path file = folder.path() / "outbox.db";
  constexpr int LIMIT = 3;
  for (int n = 1; n <= LIMIT; ++n) WriteBytes(Named(file, ".damaged-" + std::to_string(n)), std::to_string(n));
  WriteBytes(file, "damaged today");

  const Result<fs::path> aside = MoveDamagedFileAside(file, LIMIT);
  EXPECT_FALSE(aside);
  EXPECT_EQ(aside.error(), "there are already 3 damaged copies beside it");
  EXPECT_EQ(ReadBytes(file), "damaged today");
  for (int n = 1; n <= LIMIT; ++n) EXPECT_EQ(ReadBytes(Named(file, ".damaged-" + std::to_string(n))), std::to_string(n));
  EXPECT_FALSE(fs::exists(Named(file, ".damaged-4")));
}

}  // namespace
}  // namespace engine
