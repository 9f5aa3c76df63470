#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/autoplay.h"

namespace emberchef {

// One level played by the human-like player with one seed.
struct ReportRun {
  int level = 0;
  std::uint64_t seed = 0;
  LevelResult result;
};

// What the runs of one level add up to. Means are over all runs of the level.
struct LevelSummary {
  int level = 0;
  std::string scene;
  int runs = 0;
  int wins = 0;
  int bombLosses = 0;
  int enemyLosses = 0;
  double winPercent = 0;
  // The win rate the level is meant to have: at least aimLow, below the level before it.
  double aimLowPercent = 0;
  double aimHighPercent = 0;
  double meanFoodCooked = 0;
  double meanFood = 0;
  double meanSeconds = 0;
  double meanFlamePresses = 0;
  double meanChefTaps = 0;
};

// The aim for the curve: level 1 wins at least 90%, level 5 at least 35%, falling evenly
// between; later rounds of the five levels aim like level 5.
double AimLowPercent(int level);
double AimHighPercent(int level);

// One summary per level, in the order the levels first appear.
std::vector<LevelSummary> Summarize(const std::vector<ReportRun>& runs);

// The numbers as they are printed, the same in the page and in the CSV files.
std::string LevelsCsv(const std::vector<LevelSummary>& levels);
std::string RunsCsv(const std::vector<ReportRun>& runs);
// A page that needs nothing but itself: the table of the levels and the charts as inline SVG.
std::string ReportHtml(const std::vector<LevelSummary>& levels, const std::vector<ReportRun>& runs,
                       const std::string& subtitle);

}  // namespace emberchef
