// Live reload on a running game: a temp copy of the assets, edited while a level runs.

#include "app/live_reload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game_session.h"
#include "support/read_text.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::ReadText;

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Where the level's pickups lie, in scene order: what the seed decides.
std::vector<float> PickupPlaces(engine::World& world) {
  std::vector<float> places;
  for (PickupsItem* item : world.FindComponents<PickupsItem>()) {
    places.push_back(item->node().position().z);
    places.push_back(static_cast<float>(item->currentPickupsIndex()));
  }
  return places;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class LiveReloadTest : public ::testing::Test {
 protected:
  LiveReloadTest() { fs::copy(EMBER_ASSETS_DIR, assets_, fs::copy_options::recursive); }
  test_support::TempFolder folder_{"emberchef-live"};
  fs::path assets_ = folder_.path() / "assets";
};

TEST_F(LiveReloadTest, ASavedSceneRebuildsTheLevelAndABrokenOneKeepsItWithWhereItIsWrong) {
  app_testing::GameSession game(assets_);
  game.Boot();
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  emberchef::LiveReload& reload = emberchef::LiveReload::AddTo(game.world(), assets_, app_testing::GameSession::SEED);
  const fs::path scene = assets_ / "scenes" / "Level1.json";
  const std::string original = ReadText(scene);
  ASSERT_NE(original.find("\"name\": \"Tile1\""), std::string::npos);

  // Within a second of game frames (the watcher looks every 0.25 s) the level is the new one.
  WriteText(scene, Replaced(original, "\"name\": \"Tile1\"", "\"name\": \"TileEdited\""));
  EXPECT_TRUE(game.RunUntil([&] { return game.world().FindObject("TileEdited") != nullptr; }, 1.0f, "edited tile"));
  EXPECT_EQ(game.world().FindObject("Tile1"), nullptr);
  EXPECT_EQ(reload.rebuilds(), 1);
  EXPECT_TRUE(reload.shownLines().empty());
  // The rebuilt level plays: it reaches its start screen again.
  EXPECT_TRUE(game.RunToStartScreen("Level1"));
  const std::vector<float> placed = PickupPlaces(game.world());
  ASSERT_FALSE(placed.empty());

  // A missing comma: the level stays, and the screen says where the mistake is.
  WriteText(scene, Replaced(original, "{\"id\": 2, \"name\": \"Tile1\",", "{\"id\": 2 \"name\": \"TileBroken\","));
  game.Frames(50);
  EXPECT_NE(game.world().FindObject("TileEdited"), nullptr);
  EXPECT_EQ(game.world().FindObject("TileBroken"), nullptr);
  EXPECT_EQ(reload.rebuilds(), 1);
  EXPECT_NE(reload.error().find("scenes/Level1.json: malformed JSON at line 4, column 19"), std::string::npos)
      << reload.error();
  const std::vector<std::string> shown = reload.shownLines();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_NE(shown[1].find("scenes/Level1.json: malformed JSON at line 4, column 19"), std::string::npos) << shown[1];

  // Fixed: the panel goes and the level is rebuilt from the fixed file.
  WriteText(scene, original);
  EXPECT_TRUE(game.RunUntil([&] { return game.world().FindObject("Tile1") != nullptr; }, 1.0f, "the fixed level"));
  EXPECT_TRUE(reload.error().empty());
  EXPECT_TRUE(reload.shownLines().empty());
  EXPECT_EQ(reload.rebuilds(), 2);
  // With the run's seed: the same placement as the first rebuild.
  EXPECT_TRUE(game.RunToStartScreen("Level1"));
  EXPECT_EQ(PickupPlaces(game.world()), placed);
}

// A broken template is caught before the scene that uses it is rebuilt.
TEST_F(LiveReloadTest, ABrokenTemplateKeepsTheLevel) {
  app_testing::GameSession game(assets_);
  game.Boot();
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  emberchef::LiveReload& reload = emberchef::LiveReload::AddTo(game.world(), assets_, app_testing::GameSession::SEED);
  const fs::path rock = assets_ / "templates" / "Rock.json";
  WriteText(rock, Replaced(ReadText(rock), "\"color\"", "\"colour\""));
  game.Frames(50);
  EXPECT_EQ(reload.rebuilds(), 0);
  EXPECT_NE(reload.error().find("templates/Rock.json: line 4, column 198: $.objects[1].components[0].fields.colour: unknown field"),
            std::string::npos)
      << reload.error();
}

}  // namespace
