// The end-of-frame commit: what a frame that changed six preferences costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tests/support/temp_folder.h"
#include "engine/preferences.h"

namespace {

using test_support::TempFolder;

void BM_CommitSixWrites(benchmark::State& state) {
  TempFolder folder;
  engine::Preferences preferences(folder.path() / "prefs.db");
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    preferences.SetInt("coins", frame);
    preferences.SetInt("level", frame % 40);
    preferences.SetFloat("music volume", 0.5f + static_cast<float>(frame % 10) * 0.01f);
    preferences.SetFloat("sound volume", 0.75f);
    preferences.SetString("last recipe", frame % 2 == 0 ? "tomato soup" : "pancakes");
    preferences.SetString("player name", "Chef");
    preferences.CommitPending();
  }
  if (!preferences.persistent() || preferences.GetInt("coins") != frame) {
    state.SkipWithError("the store did not keep the writes");
  }
}
BENCHMARK(BM_CommitSixWrites)->Unit(benchmark::kMicrosecond);

// Saving progress: the same writes through Save(), which also copies the write-ahead log into
// the main file (two syncs) so that a killed game leaves the progress in the file itself.
void BM_SaveSixWritesAndCheckpoint(benchmark::State& state) {
  TempFolder folder;
  engine::Preferences preferences(folder.path() / "prefs.db");
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    preferences.SetInt("coins", frame);
    preferences.SetInt("level", frame % 40);
    preferences.SetFloat("music volume", 0.5f + static_cast<float>(frame % 10) * 0.01f);
    preferences.SetFloat("sound volume", 0.75f);
    preferences.SetString("last recipe", frame % 2 == 0 ? "tomato soup" : "pancakes");
    preferences.SetString("player name", "Chef");
    preferences.Save();
  }
  if (!preferences.persistent() || preferences.GetInt("coins") != frame) {
    state.SkipWithError("the store did not keep the writes");
  }
}
BENCHMARK(BM_SaveSixWritesAndCheckpoint)->Unit(benchmark::kMicrosecond);

// Most frames change nothing: their commit should cost next to nothing.
void BM_CommitNothingPending(benchmark::State& state) {
  TempFolder folder;
  engine::Preferences preferences(folder.path() / "prefs.db");
  for (auto _ : state) preferences.CommitPending();
}
BENCHMARK(BM_CommitNothingPending);

}  // namespace

BENCHMARK_MAIN();
