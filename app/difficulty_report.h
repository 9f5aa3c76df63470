#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/human_player.h"
#include "app/report_page.h"

namespace emberchef {

struct ReportSettings {
  // Where report.html, levels.csv and runs.csv go (made if missing).
  std::filesystem::path outDir;
  std::filesystem::path assetsDir;
  // Each level is played once with each of the seeds 1 to `seeds`.
  int seeds = 50;
  std::vector<int> levels{1, 2, 3, 4, 5};
  // Runs at once; 0: one per core.
  int jobs = 0;
  HumanPlayerSettings human;
};

// Plays every (level, seed) of the settings with the human-like player, each in a process of
// its own: the game's random generator and its registries are process-wide, so separate
// processes are what keeps runs apart.
struct PlayedRuns {
  // In level, then seed order.
  std::vector<ReportRun> runs;
  // One line for each run that gave no result (and is left out of `runs`); empty when every
  // run gave one.
  std::string missing;
};
PlayedRuns PlayReportRuns(const ReportSettings& settings);

// `emberchef --report DIR`: plays the runs, writes the page and the CSV files, and prints
// where they are. Returns the process exit code.
int RunDifficultyReport(const ReportSettings& settings, std::FILE* out);

}  // namespace emberchef
