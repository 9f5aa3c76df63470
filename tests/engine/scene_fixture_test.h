#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/world.h"
#include "support/temp_folder.h"

namespace engine {

// A world over the scene fixtures whose data folder is a fresh temporary folder for each test.
class SceneFixtureTest : public ::testing::Test {
 protected:
  SceneFixtureTest() : world_(Settings(dataDir_.path())) {}
  static WorldSettings Settings(const std::filesystem::path& dataDir) {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/scenes";
    s.dataDir = dataDir;
    return s;
  }
  test_support::TempFolder dataDir_{"ember-scenes"};  // made before the world, removed after it
  World world_;
};

}  // namespace engine
