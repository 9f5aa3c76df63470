/*
 * Checks which pairs of layers collide, from the bare CollisionMatrix up to the PhysicsWorld that
 * uses it. The first tests set pairs by hand or load them from JSON. The fixture tests write
 * physics.json into a folder of their own and let a World read it when it is constructed. Refused
 * input must not take effect in part: a failed first load leaves the pairs colliding, and a failed
 * reload keeps the matrix in use.
 */
#include "engine/physics/collision_matrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "engine/physics/physics_world.h"
#include "engine/world.h"

namespace engine {
namespace {

TEST(CollisionMatrix, EveryPairCollidesUntilSetAndSettingIsSymmetric) {
  CollisionMatrix matrix;
  EXPECT_TRUE(matrix.Collide(0, 31));
  EXPECT_TRUE(matrix.Set(8, 12, false));
  EXPECT_FALSE(matrix.Collide(8, 12));
  EXPECT_FALSE(matrix.Collide(12, 8));
  EXPECT_TRUE(matrix.Collide(8, 8));
  EXPECT_TRUE(matrix.Set(12, 8, true));
  EXPECT_TRUE(matrix.Collide(8, 12));
  EXPECT_FALSE(matrix.Set(-1, 3, false));
  EXPECT_FALSE(matrix.Set(3, 32, false));
  // Layers run from 0 to 31. Outside that range Collide answers false, although a pair nobody has
  // set answers true.
  EXPECT_FALSE(matrix.Collide(3, 32));
}

TEST(CollisionMatrix, ReadsIgnoredPairs) {
  CollisionMatrix matrix;
  EXPECT_EQ(matrix.LoadText(R"({"ignore": [[8, 12], [31, 31]]})", "physics.json").error(), "");
  EXPECT_FALSE(matrix.Collide(12, 8));
  // A layer can be paired with itself, which stops objects on the same layer from colliding with
  // each other.
  EXPECT_FALSE(matrix.Collide(31, 31));
  EXPECT_TRUE(matrix.Collide(8, 8));
  EXPECT_EQ(matrix.LoadText("{}", "physics.json").error(), "");
  EXPECT_TRUE(matrix.Collide(12, 8));  // a new load starts from all-colliding
}

TEST(CollisionMatrix, BadFileNamesPathAndLeavesEveryPairColliding) {
  // Several cases put the valid pair [8, 12] ahead of the bad one, so a loader that applied pairs
  // while reading would leave 8 and 12 ignored and fail the last check. The truncated text has 19
  // characters, so its error lies just past the end, at column 20.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"ignore\": [[8, 12]", "physics.json: malformed JSON at line 1, column 20"},
      {"[[8, 12]]", "physics.json: line 1, column 1: $: expected an object"},
      {R"({"ignore": [[8, 12]], "ingore": []})", "physics.json: line 1, column 23: $: unknown key \"ingore\" (accepted: ignore)"},
      {R"({"ignore": {"8": 12}})", "physics.json: line 1, column 12: $.ignore: expected a list of layer pairs"},
      {R"({"ignore": [[8, 12], [8, 32]]})",
       "physics.json: line 1, column 22: $.ignore[1]: expected a pair of layers from 0 to 31"},
      {R"({"ignore": [[8, 12], [-1, 2]]})", "$.ignore[1]: expected a pair"},
      {R"({"ignore": [[8]]})", "$.ignore[0]: expected a pair"},
      {R"({"ignore": [[8, "12"]]})", "$.ignore[0]: expected a pair"},
      {R"({"ignore": [[8, 1.5]]})", "$.ignore[0]: expected a pair"},
  };
  for (const auto& c : cases) {
    CollisionMatrix matrix;
    std::string error = matrix.LoadText(c.text, "physics.json").error();
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    EXPECT_TRUE(matrix.Collide(8, 12)) << c.text;
  }
}

TEST(CollisionMatrix, ShippedMatrixLoads) {
  CollisionMatrix matrix;
  EXPECT_EQ(matrix.LoadFile(std::filesystem::path(EMBER_ASSETS_DIR) / "physics.json").error(), "");
}

class PhysicsMatrixFileTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's folder.
  PhysicsMatrixFileTest()
      : dir_(std::filesystem::temp_directory_path() / ("ember-physics-matrix-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_ / "assets");
  }
  ~PhysicsMatrixFileTest() override { std::filesystem::remove_all(dir_); }
  WorldSettings Settings(std::filesystem::path assets) {
    WorldSettings s;
    s.assetsDir = std::move(assets);
    s.dataDir = dir_ / "data";
    return s;
  }
  std::filesystem::path dir_;
};

TEST_F(PhysicsMatrixFileTest, WorldReadsMatrixFromItsAssets) {
  World world(Settings(std::string(EMBER_TEST_FIXTURES) + "/physics"));
  EXPECT_FALSE(world.physics().LayersCollide(9, 8));
  EXPECT_FALSE(world.physics().LayersCollide(12, 12));
  EXPECT_TRUE(world.physics().LayersCollide(8, 12));
}

TEST_F(PhysicsMatrixFileTest, BadMatrixFileIsLoggedAndEveryPairCollides) {
  std::ofstream(dir_ / "assets" / "physics.json") << R"({"ignore": [[8, 9], [8, 99]]})";
  // The capture has to exist before the World, because the file is read, and its error logged,
  // during construction.
  LogCapture log;
  World world(Settings(dir_ / "assets"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, (dir_ / "assets" / "physics.json").string() + ": line 1, column 21: $.ignore[1]"));
  EXPECT_TRUE(world.physics().LayersCollide(8, 9));
}

// A changed file is taken in; a broken one is refused and the matrix in use stays.
TEST_F(PhysicsMatrixFileTest, ReloadTakesAChangedFileAndKeepsTheMatrixOverABrokenOne) {
  const std::filesystem::path file = dir_ / "assets" / "physics.json";
  std::ofstream(file) << R"({"ignore": [[8, 9]]})";
  World world(Settings(dir_ / "assets"));
  // The new file does not list 8 and 9, so they collide again after the reload: the file replaces
  // the matrix and is not merged into it.
  std::ofstream(file, std::ios::trunc) << R"({"ignore": [[3, 4]]})";
  EXPECT_EQ(world.physics().ReloadCollisionMatrix(file).error(), "");
  EXPECT_TRUE(world.physics().LayersCollide(8, 9));
  EXPECT_FALSE(world.physics().LayersCollide(4, 3));
  // Layer 99 is refused. Afterwards 3 and 4 must still be ignored, as the last good file said, and
  // not be back at the default.
  std::ofstream(file, std::ios::trunc) << R"({"ignore": [[5, 99]]})";
  EXPECT_NE(world.physics().ReloadCollisionMatrix(file).error().find("$.ignore[0]"), std::string::npos);
  EXPECT_FALSE(world.physics().LayersCollide(3, 4));
  EXPECT_TRUE(world.physics().LayersCollide(5, 6));
}

TEST_F(PhysicsMatrixFileTest, SetLayerCollisionRefusesLayersOutOfRange) {
  LogCapture log;
  World world(Settings(dir_ / "assets"));
  // A refused pair is reported through the log and changes nothing; the valid call below still
  // takes effect.
  world.physics().SetLayerCollision(3, 40, false);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "SetLayerCollision: layers 3 and 40"));
  world.physics().SetLayerCollision(3, 4, false);
  EXPECT_FALSE(world.physics().LayersCollide(4, 3));
}

}  // namespace
}  // namespace engine
