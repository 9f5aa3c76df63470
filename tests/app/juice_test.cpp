// What a cooked item and a broken lighter look like on the real scenes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <algorithm>
#include <stdexcept>

#include "engine/audio/audio_system.h"
#include "engine/audio/silent_audio_device.h"
#include "engine/camera.h"
#include "engine/render/particle_effect.h"
#include "engine/node.h"
#include "engine/ui/ui_label.h"
#include "game_session.h"
#include "gameplay/run_tally.h"

namespace {

using app_testing::GameSession;

// Plays Level1 in a GameSession and checks what the player sees and hears when food is cooked, the
// flame burns or the lighter breaks. Each test boots its own session, runs to the start screen,
// switches off the level's own pickups, and then presses and steps frames while it reads the
// scene. Clearing has to come before placing, because it deactivates the pickups it finds, whoever
// put them there.
void ClearPickups(engine::World& world) {
  for (PickupsItem* item : world.FindComponents<PickupsItem>()) item->object().SetActive(false);
}

TEST(Juice, CookedFoodFliesIntoTheFoodCounterAndLeavesTheTrack) {
  GameSession game;
  game.Boot();
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  ClearPickups(game.world());
  game.ClearEnemies();
  // Listed in the order the lighter meets them: the loop below waits for the tally to reach 1, 2
  // and 3 in step with this array.
  const struct {
    PickupsType kind;
    float z;
  } foods[] = {{PickupsType::CHICKEN, 6}, {PickupsType::STEAK, 14}, {PickupsType::POPCORN, 22}};
  std::vector<engine::Object*> models;
  for (const auto& food : foods) {
    PickupsItem& item = game.PlacePickup(food.kind, food.z);
    // The item's children are indexed by the value of PickupsType, so the kind picks the model
    // that will fly.
    models.push_back(&item.node().child(static_cast<int>(food.kind)).object());
  }
  const RunTally& tally = *game.world().FindComponent<RunTally>();
  const engine::Vec2 counter = tally.counterText->ScreenRect().center();
  const float screenHeight = game.world().screenSize().y;

  game.Press();  // and held: the flame burns all the way
  for (std::size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(models[i]->name());
    ASSERT_TRUE(game.RunUntil([&] { return tally.cooked() == static_cast<int>(i) + 1; }, 10.0f, "cooking"));
    // From where it was cooked to the counter on the screen, then gone.
    const engine::Camera& camera = *engine::Camera::main(game.world());
    std::vector<float> distances;
    // The flight counts as over when the model switches itself off; until then one distance is
    // taken per pass.
    while (models[i]->activeSelf()) {
      const engine::Vec3 position = models[i]->node().position();
      // The height matters only once the lighter has come as far as the food's place on the track.
      if (game.lighter().node().position().z >= foods[i].z) {
        EXPECT_GT(position.y, 1.6f) << "the lighter drives through it";  // over the lighter's top
      }
      const engine::Vec3 at = camera.WorldToScreenPoint(position);
      // Dividing by the screen height makes the limits below independent of resolution: 0.05 is 54
      // pixels on a screen 1080 high.
      distances.push_back(std::hypot(at.x - counter.x, at.y - counter.y) / screenHeight);
      // Also ends the loop if the model is never switched off.
      ASSERT_LT(distances.size(), 40u) << "still on the screen after 0.8 s";
      game.Frames();
    }
    // Rejects a model that vanishes or jumps at once, and makes front() and back() valid to read.
    ASSERT_GE(distances.size(), 10u);
    EXPECT_GT(distances.front(), 0.3f);
    EXPECT_LT(distances.back(), 0.05f) << "reached the counter";
  }
}

TEST(Juice, TheBurningFlameFlickersInLayersAndGlows) {
  GameSession game;
  game.Boot();
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  ClearPickups(game.world());
  game.ClearEnemies();
  game.Press();
  game.Frames(10);
  engine::Object& fire = *game.lighter().flameAnim->object().FindChild("Fire");
  ASSERT_TRUE(fire.activeInHierarchy());
  // Soft layers around a core, each changing its shape on its own beat.
  for (const char* layer : {"Outer", "Glow", "Core"}) {
    SCOPED_TRACE(layer);
    engine::Object* part = fire.FindChild(layer);
    ASSERT_NE(part, nullptr);
    // Start values beyond any expected height, so the first sample replaces both.
    float low = 1e9f, high = 0;
    for (int frame = 0; frame < 25; ++frame) {
      game.Frames();
      // lossyScale includes the scale of the parents, so a change made higher up in the flame
      // counts as well.
      const float height = part->node().lossyScale().y;
      low = std::min(low, height);
      high = std::max(high, height);
    }
    // A ratio, so that small and large layers are held to the same rule: heights from 1.0 to 1.2
    // pass, from 1.0 to 1.1 do not.
    EXPECT_GT(high / low, 1.15f) << "the layer does not flicker";
  }
  // The glow: particles wider than the flame around it.
  engine::Object* halo = fire.FindChild("Halo");
  ASSERT_NE(halo, nullptr);
  EXPECT_FALSE(halo->GetComponent<engine::ParticleEffect>()->particles().empty());
}

bool Heard(engine::World& world, const std::string& sound) {
  auto* device = dynamic_cast<engine::SilentAudioDevice*>(&world.audio().device());
  // Throws instead of returning false, because false is the expected answer in the bomb case and
  // would hide the wrong device.
  if (device == nullptr) throw std::runtime_error("the session's audio device is not the silent one");
  return std::find(device->played().begin(), device->played().end(), sound) != device->played().end();
}

TEST(Juice, AnEnemyThatBreaksTheLighterSplashesItAndItsFlameHisses) {
  const struct {
    const char* what;
    bool enemy;  // else a bomb breaks it
  } cases[] = {{"enemy", true}, {"bomb", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case, so the sounds played in one are not found in the other.
    GameSession game;
    game.Boot();
    ASSERT_TRUE(game.RunToStartScreen("Level1"));
    ClearPickups(game.world());
    // The enemy case keeps the level's enemies and has no pickups left; the bomb case has no
    // enemies and one bomb, so the cause of the break is known.
    if (!c.enemy) {
      game.ClearEnemies();
      game.PlacePickup(PickupsType::SMALL_BOMB, 6);
    }
    game.Press();
    if (c.enemy) {
      game.Frames();
      game.Release();  // the flame out at every gate
    }
    ASSERT_TRUE(game.RunToEndOfPlay());
    game.Frames(15);  // in the slow motion of the break
    const engine::Object* doused = game.lighter().dousedVFX.get();
    ASSERT_NE(doused, nullptr);
    // The effect must be on after an enemy and off after a bomb; both cases check it through the
    // same flag.
    EXPECT_EQ(doused->activeInHierarchy(), c.enemy);
    EXPECT_EQ(Heard(game.world(), "doused"), c.enemy);
    // After a bomb the effect is off, so there are no particles to ask for.
    if (!c.enemy) continue;
    // Water in the air over the lighter, and steam rising.
    for (const engine::ParticleEffect* effect : doused->GetComponentsInChildren<engine::ParticleEffect>()) {
      EXPECT_FALSE(effect->particles().empty()) << effect->object().name();
    }
  }
}

}  // namespace
