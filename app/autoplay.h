#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/human_player.h"

namespace engine {
class World;
}

namespace emberchef {

// Who plays: the perfect player, who reads the whole track and never misses, or the
// human-like one (app/human_player.h), who sees the screen and reacts late.
enum class PlayerKind { Perfect, Human };

// How one level went, for tools that gather many runs.
struct LevelResult {
  int levelNumber = 0;  // 1 for the first level
  std::string scene;
  bool success = false;
  std::string cause;  // on a failure: "bomb" or "enemy"
  // Along the track: where the lighter was when play ended, and the finish line.
  float endZ = 0;
  float finishZ = 0;
  int foodCooked = 0;
  int food = 0;
  // Game time from the first press to the end of play.
  float playSeconds = 0;
  // Presses that lit the flame during play, and taps in the chef scene.
  int flamePresses = 0;
  int chefTaps = 0;
  std::vector<float> bombZs;
  std::vector<float> gateZs;
};

struct AutoplaySettings {
  // Levels to play; a failed level counts and is played again.
  int levels = 3;
  // The level to begin with (1 for the first); 0: where the stored progress stands. It is
  // written to the store before the game boots.
  int firstLevel = 0;
  // Without one a seed is drawn and printed, so that any run can be repeated.
  std::optional<std::uint64_t> seed;
  // Where the progress is stored; empty: the user's data folder.
  std::filesystem::path dataDir;
  // The game's assets (see Options::assetsDir).
  std::filesystem::path assetsDir;
  float frameSeconds = 1.0f / 60.0f;
  // Game time one level may take, from the end of the one before (scene change, start
  // screen, run, chef) before the run gives up on it.
  float levelTimeLimit = 60.0f;
  // Most taps the player makes in each chef scene; negative: as fast as frames allow.
  int chefTaps = -1;
  PlayerKind player = PlayerKind::Perfect;
  HumanPlayerSettings human;
  // Called with every level played, after its line is written.
  std::function<void(const LevelResult&)> onLevel;
  // Only the flame on the track: the start screen, the chef's taps and the end screens' buttons
  // are left to someone else's presses (the browser tests' touches), and no level is given up
  // on for taking long.
  bool flameOnly = false;
};

// Exit codes of RunAutoplay.
inline constexpr int AUTOPLAY_DONE = 0;
inline constexpr int AUTOPLAY_STUCK = 1;
inline constexpr int AUTOPLAY_BAD_SETUP = 2;
inline constexpr int AUTOPLAY_NOT_SAVED = 3;

// Boots the game headless with the real assets and the data folder, and plays
// `settings.levels` levels with the built-in player: it presses on the start screen, holds the
// flame while food (or a sensor) is just ahead of the lighter and lifts it while a bomb is,
// taps as fast as frames allow in the chef scene and presses the end screen's button. Writes
// one line per level to `out`:
//   level 1 [Level1]: success | food cooked 6 of 9 | multiplier 5 | verdict "Nom Nom!" | stars 2 | stored currentLevelNumber 1
//   level 2 [Level2]: fail (bomb) | food cooked 2 of 11 | multiplier - | verdict - | stars - | stored currentLevelNumber 1
// A level whose progress the store could not write ends in
//   ... | NOT SAVED: currentLevelNumber 2 is not in the store (<why>)
// instead. Returns AUTOPLAY_DONE after the last level, AUTOPLAY_STUCK (with an error line)
// when a level does not end within settings.levelTimeLimit or a scene fails to load,
// AUTOPLAY_BAD_SETUP when the data folder cannot hold the progress, and AUTOPLAY_NOT_SAVED
// (after a "progress NOT saved" line) when progress is still unwritten at the end.
int RunAutoplay(const AutoplaySettings& settings, std::FILE* out);

// The same player on a world whose frames someone else runs (the browser's frame loop): call
// BeforeFrame() before every frame once the world has started. It writes the same lines, and
// returns false once every level is played or the run is stuck; result() is then the exit
// code RunAutoplay would have returned. Only frameSeconds and levelTimeLimit of the settings
// and the levels count apply; the world's own settings say where the assets and data are.
class AutoplayPlayer {
 public:
  AutoplayPlayer(const AutoplaySettings& settings, std::FILE* out, engine::World& world);
  ~AutoplayPlayer();
  AutoplayPlayer(const AutoplayPlayer&) = delete;
  AutoplayPlayer& operator=(const AutoplayPlayer&) = delete;

  bool BeforeFrame();
  // With flameOnly: whether the player lights the flame at all (false: the lighter runs
  // unlit, as if nobody held it). On by default.
  void SetHoldsFlame(bool holds);
  bool finished() const;
  int result() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Autoplay;

// The same player for a world that something else steps, such as a screenshot run in a
// window: call BeforeFrame() before each of the world's frames and AfterFrame() after it. It
// writes nothing.
class BuiltinPlayer {
 public:
  BuiltinPlayer(engine::World& world, const AutoplaySettings& settings);
  ~BuiltinPlayer();
  BuiltinPlayer(const BuiltinPlayer&) = delete;
  BuiltinPlayer& operator=(const BuiltinPlayer&) = delete;
  void BeforeFrame();
  void AfterFrame();

 private:
  AutoplaySettings settings_;
  std::unique_ptr<Autoplay> autoplay_;
};

}  // namespace emberchef
