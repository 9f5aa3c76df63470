// The lighter and the camera on a 60 Hz display against the 50 Hz physics step: every drawn
// frame of play moves, and drawing between the steps changes nothing the game decides.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "engine/camera.h"
#include "engine/node.h"
#include "engine/random.h"
#include "engine/world.h"
#include "framework/game_state.h"
#include "gameplay/player_controller.h"
#include "support/temp_folder.h"

namespace {

constexpr float DISPLAY_FRAME = 1.0f / 60.0f;
constexpr std::uint64_t SEED = 7;

// Where the lighter and the camera are drawn, frame by frame, while the lighter runs.
struct DrawnPoses : engine::FrameRenderer {
  std::vector<float> lighterZ;
  std::vector<float> cameraZ;
  void Render(engine::World& world) override {
    const PlayerController* lighter = world.FindComponent<PlayerController>();
    const engine::Camera* camera = engine::Camera::main(world);
    if (lighter == nullptr || camera == nullptr || lighter->gameState != GameState::GAME_PLAY_STARTED) return;
    lighterZ.push_back(lighter->node().position().z);
    cameraZ.push_back(camera->node().position().z);
  }
};

struct Played {
  std::string lines;              // the built-in player's level line
  std::vector<float> stepLighterZ;  // where the game had the lighter after each frame
};

// One level by the built-in player at the display's frame time; drawn by `renderer` if given.
Played PlayOneLevel(engine::FrameRenderer* renderer) {
  test_support::TempFolder data("emberchef-smooth");
  engine::Random::Seed(SEED);
  engine::WorldSettings settings;
  settings.assetsDir = EMBER_ASSETS_DIR;
  settings.dataDir = data.path();
  engine::World world(settings);
  world.SetRenderer(renderer);
  emberchef::AutoplaySettings playerSettings;
  playerSettings.levels = 1;
  playerSettings.frameSeconds = DISPLAY_FRAME;
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  Played played;
  {
    emberchef::AutoplayPlayer player(playerSettings, out, world);
    world.Start();
    for (int frame = 0; frame < 60 * 90 && player.BeforeFrame(); ++frame) {
      world.Frame(DISPLAY_FRAME);
      if (const PlayerController* lighter = world.FindComponent<PlayerController>()) {
        played.stepLighterZ.push_back(lighter->node().position().z);
      }
    }
    EXPECT_TRUE(player.finished());
  }
  std::fclose(out);
  played.lines = text;
  std::free(text);
  return played;
}

TEST(SmoothMotion, EveryDrawnFrameOfPlayMovesAndTheGamePlaysAsWithoutDrawing) {
  DrawnPoses drawn;
  const Played withDrawing = PlayOneLevel(&drawn);
  const Played withoutDrawing = PlayOneLevel(nullptr);

  EXPECT_NE(withDrawing.lines.find("level 1 [Level1]: success"), std::string::npos) << withDrawing.lines;
  EXPECT_EQ(withDrawing.lines, withoutDrawing.lines);
  EXPECT_EQ(withDrawing.stepLighterZ, withoutDrawing.stepLighterZ);

  ASSERT_GT(drawn.lighterZ.size(), 600u) << "ten seconds of play or more";
  int still = 0, cameraStill = 0;
  for (std::size_t i = 1; i < drawn.lighterZ.size(); ++i) {
    still += drawn.lighterZ[i] <= drawn.lighterZ[i - 1];
    // The camera sets off from rest, smoothly: its first step is too small to show.
    if (i > 2) cameraStill += drawn.cameraZ[i] <= drawn.cameraZ[i - 1];
  }
  EXPECT_EQ(still, 0) << "drawn frames in which the lighter did not move forward, of " << drawn.lighterZ.size();
  EXPECT_EQ(cameraStill, 0) << "drawn frames in which the camera did not follow, of " << drawn.cameraZ.size();
}

}  // namespace
