#include <cstdio>

#include "app/autoplay.h"
#include "app/headless_demo.h"
#include "app/options.h"

// The window path is its own file; a build without it plays headless.
#if __has_include("app/windowed_run.h")
#include "app/windowed_run.h"
#define EMBERCHEF_HAS_WINDOW 1
#else
#define EMBERCHEF_HAS_WINDOW 0
#endif

int main(int argc, char** argv) {
  const emberchef::ParsedOptions parsed = emberchef::ParseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "emberchef: %s\n\n%s", parsed.error.c_str(), emberchef::UsageText());
    return 2;
  }
  const emberchef::Options& options = parsed.options;
  if (options.help) {
    std::fputs(emberchef::UsageText(), stdout);
    return 0;
  }
  if (options.demo) return emberchef::RunHeadlessDemo();

#if EMBERCHEF_HAS_WINDOW
  if (!options.headless) return emberchef::RunWindowed(options);
#else
  if (!options.headless) {
    std::fputs("emberchef: this build has no window; playing headless with the built-in player\n", stderr);
  }
#endif
  if (options.headless && !options.autoplay) {
    std::fputs("emberchef: --headless needs --autoplay: without a window nobody else can play\n", stderr);
    return 2;
  }

  emberchef::AutoplaySettings settings;
  settings.levels = options.levels;
  settings.seed = options.seed;
  settings.dataDir = options.dataDir;
  return emberchef::RunAutoplay(settings, stdout);
}
