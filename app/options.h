#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"

namespace emberchef {

// What the command line asked for. Every run path (headless autoplay, the window, the demo)
// reads its settings from here.
struct Options {
  bool help = false;
  bool version = false;
  // The window rebuilds the current level when an asset file changes (app/live_reload.h).
  bool watch = false;
  // Loads every asset file without playing and lists every problem (exit 1 when any).
  bool check = false;
  // Loads the scene "Demo" headless and prints it.
  bool demo = false;
  // No window: the game runs frame by frame with a fixed frame time.
  bool headless = false;
  // The built-in player plays (headless runs need it: nobody else touches the screen).
  bool autoplay = false;
  // With --autoplay: the human-like built-in player (it sees the screen and reacts late)
  // instead of the perfect one.
  bool humanPlayer = false;
  // Levels the built-in player plays before the run ends.
  int levels = 3;
  // --levels given as a list ("1,3,5"): the levels a report plays (empty: the first `levels`
  // of them, or 1 to 5 when --levels is not given).
  std::vector<int> levelList;
  bool levelsGiven = false;
  // The difficulty report: written to this folder when set.
  std::filesystem::path report;
  // Seeds 1 to N each level of a report is played with.
  int seeds = 50;
  // Seeds the global generator, so that a run with the same stored progress repeats exactly.
  std::optional<std::uint64_t> seed;
  // Where the progress is stored; empty: the user's data folder.
  std::filesystem::path dataDir;
  // The game's assets; empty: the ones installed beside the binary, <bin>/../share/emberchef
  // (in the build tree a link to the source's assets/). A level designer points it at an
  // edited copy.
  std::filesystem::path assetsDir;

  // Windowed and offscreen runs: save the last of `frames` frames as a PNG, with the pointer
  // scripted by the `input` file.
  std::filesystem::path screenshot;
  std::optional<int> frames;
  std::filesystem::path input;
  // Screenshot runs: at most this many taps in each chef scene of the built-in player (with
  // --autoplay); unset: as fast as frames allow.
  std::optional<int> chefTaps;
  // Screenshot runs: one line per frame on stdout saying where the run stands, so a script can
  // pick the frames worth saving.
  bool trace = false;
};

// The options of a command line, or which argument is wrong and what would be accepted.
engine::Result<Options> ParseOptions(int argc, const char* const* argv);

// The --help text.
const char* UsageText();
// The --version line, e.g. "emberchef 0.1\n".
const char* VersionText();

// The assets folder to run with: the one given, or the installed one; when it is not an assets
// folder, the error says which folder is wrong and what would be accepted.
engine::Result<std::filesystem::path> ResolveAssetsFolder(const Options& options);

// The window path, where the build has one (app/windowed_run.h declares it):
//   int RunWindowed(const Options& options);
// It returns the process exit code.

}  // namespace emberchef
