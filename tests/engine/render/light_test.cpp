/*
 * Checks that a light shines along its node's forward direction and that the main light is the
 * first enabled one in the world's order, or null when there is none. Enabling and disabling
 * lights changes the answer at the next call.
 */
#include "engine/render/light.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/world.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(Light, ShinesAlongItsNodeAndTheFirstEnabledOneIsTheSun) {
  const fs::path data = fs::temp_directory_path() / ("ember-light-" + std::to_string(::getpid()));
  {
    // The world lives in an inner scope so that it is gone before its data folder is removed.
    WorldSettings settings;
    settings.assetsDir = EMBER_TEST_FIXTURES "/empty";
    settings.dataDir = data;
    World world(settings);
    EXPECT_EQ(Light::main(world), nullptr);

    Light& off = world.CreateObject("off").AddComponent<Light>();
    off.SetEnabled(false);
    Light& sun = world.CreateObject("sun").AddComponent<Light>();
    sun.node().SetRotation(Quat::Euler({90, 0, 0}));
    EXPECT_EQ(Light::main(world), &sun);
    const Vec3 d = sun.direction();
    EXPECT_NEAR(d.y, -1.0f, 1e-5f) << "pitched 90 degrees it shines straight down";
    EXPECT_NEAR(d.Length(), 1.0f, 1e-5f);
    // This light was created before the sun, so enabling it takes the role over.
    off.SetEnabled(true);
    EXPECT_EQ(Light::main(world), &off) << "the first in the world's order wins";
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace engine
