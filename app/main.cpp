/*
 * Turns the command line into one run and its exit code. The modes are tried in a fixed order, and
 * the first that applies returns: help, version, asset check, report, demo, window, then headless
 * autoplay. Wrong usage and an unusable assets folder end with 2 and a message on stderr.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "app/app_types.h"
#include "app/asset_check.h"
#include "app/autoplay.h"
#include "app/difficulty_report.h"
#include "app/headless_demo.h"
#include "app/options.h"
#include "app/windowed_run.h"
#include "clients/shutdown.h"

int main(int argc, char** argv) {
  emberchef::RegisterAppTypes();
  engine::Result<emberchef::Options> parsed = emberchef::ParseOptions(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "emberchef: %s\n\n%s", parsed.error().c_str(), emberchef::UsageText());
    return 2;
  }
  emberchef::Options options = std::move(parsed).value();
  if (options.help) {
    std::fputs(emberchef::UsageText(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(emberchef::VersionText(), stdout);
    return 0;
  }
  // Comes after help and version, so both answer even where no assets can be found. The modes
  // below all get the resolved folder.
  engine::Result<std::filesystem::path> assets = emberchef::ResolveAssetsFolder(options);
  if (!assets) {
    std::fprintf(stderr, "emberchef: %s\n", assets.error().c_str());
    return 2;
  }
  options.assetsDir = std::move(assets).value();
  if (options.check) return emberchef::RunAssetCheck(options.assetsDir, stdout);
  if (!options.report.empty()) {
    emberchef::ReportSettings report;
    report.outDir = options.report;
    report.assetsDir = options.assetsDir;
    report.seeds = options.seeds;
    // A list such as 1,3,5 is used as it is, --levels 3 becomes 1, 2, 3, and without either the
    // defaults of ReportSettings stay.
    if (!options.levelList.empty()) {
      report.levels = options.levelList;
    } else if (options.levelsGiven) {
      report.levels.clear();
      for (int level = 1; level <= options.levels; ++level) report.levels.push_back(level);
    }
    return emberchef::RunDifficultyReport(report, stdout);
  }
  // The report has returned by now, so a list here belongs to a mode that plays a count of levels.
  if (!options.levelList.empty()) {
    std::fputs("emberchef: a list of levels goes with --report; to play, --levels N says how many\n", stderr);
    return 2;
  }
  if (options.demo) return emberchef::RunHeadlessDemo(options.assetsDir);

  // The window (and the offscreen screenshot runs) unless asked for headless.
  if (!options.headless) {
    const int code = emberchef::RunWindowed(options);
    clients::ShutdownClients();  // bounded: a hung collector never holds the exit
    return code;
  }
  if (!options.autoplay) {
    std::fputs("emberchef: --headless needs --autoplay: without a window nobody else can play\n", stderr);
    return 2;
  }

  emberchef::AutoplaySettings settings;
  settings.levels = options.levels;
  settings.seed = options.seed;
  settings.dataDir = options.dataDir;
  settings.assetsDir = options.assetsDir;
  // Without --player human the default player of AutoplaySettings stays.
  if (options.humanPlayer) settings.player = emberchef::PlayerKind::Human;
  const int code = emberchef::RunAutoplay(settings, stdout);
  clients::ShutdownClients();  // bounded: a hung collector never holds the exit
  return code;
}
