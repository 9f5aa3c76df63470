#pragma once

// The real game headless for benchmarks: the real assets, a temporary data folder, booted into
// the first level scene the way a player's launch gets there.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/support/temp_folder.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"
#include "framework/game_state.h"
#include "gameplay/game_manager.h"

namespace bench_support {

inline constexpr float FRAME_SECONDS = 1.0f / 60.0f;

class LevelSession {
 public:
  LevelSession() {
    engine::Log::SetStderrLevel(engine::LogLevel::Warning);
    engine::Random::Seed(1);
    engine::WorldSettings settings;
    settings.assetsDir = EMBER_ASSETS_DIR;
    settings.dataDir = dataDir_.path();
    world_ = std::make_unique<engine::World>(settings);
    world_->Start();
    // Boot scene, its 2.5 s hand-over and the fade: well under 10 s of game time.
    for (int frame = 0; frame < 600 && !WaitingForFirstTouch(); ++frame) world_->Frame(FRAME_SECONDS);
    if (!WaitingForFirstTouch()) {
      std::fprintf(stderr, "bench: the game did not reach a level's start screen (scene \"%s\")\n",
                   world_->activeScene().name.c_str());
      std::exit(1);
    }
  }
  LevelSession(const LevelSession&) = delete;
  LevelSession& operator=(const LevelSession&) = delete;

  engine::World& world() { return *world_; }
  // Ends the game as its exit does: every object destroyed, every behaviour disabled first.
  void Close() { world_.reset(); }

  bool WaitingForFirstTouch() const {
    const GameManager* manager = world_->FindComponent<GameManager>();
    return manager != nullptr && manager->gameState == GameState::GAME_INITIALIZED;
  }

 private:
  test_support::TempFolder dataDir_{"emberchef-bench"};  // outlives the world
  std::unique_ptr<engine::World> world_;
};

}  // namespace bench_support
