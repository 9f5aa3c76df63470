/*
 * Plays the game in a desktop window, or steps it frame by frame without drawing and saves one
 * frame as a PNG when a screenshot path is given. RunWindowed picks the path: a screenshot run has
 * its own world, silent clients and fixed time step, while a window run hands the loop to the
 * platform until it returns. If the window cannot open, the error text is carried out of the block
 * that owns the world, and the built-in player then plays headless. Objects are declared in the
 * order they depend on each other, since destruction runs in reverse.
 */
#include "app/windowed_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "app/autoplay.h"
#include "app/live_reload.h"
#include "clients/service_clients.h"
#include "clients/unconfigured_attribution_client.h"
#include "clients/unconfigured_social_client.h"
#include "engine/input_script.h"
#include "engine/platform/desktop/desktop_platform.h"
#include "engine/png.h"
#include "engine/random.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/lane_gate.h"
#include "gameplay/player_controller.h"
#include "gameplay/run_tally.h"
#include "gameplay/unsaved_progress_notice.h"

namespace emberchef {
namespace {

// Game time depends only on the frame number: after frame 120, 2 seconds have been stepped. The
// built-in player is given the same value, so its timing agrees with the steps.
constexpr float SCRIPTED_FRAME_SECONDS = 1.0f / 60.0f;
// A screenshot run without --seed still repeats exactly.
constexpr std::uint64_t SCREENSHOT_SEED = 1;

// Only the exact value "offscreen" counts; an unset variable or another driver name gives false.
bool OffscreenAsked() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver != nullptr && std::string_view(driver) == "offscreen";
}

// A missing screen or a screen without a "Panel" child counts as not shown. The check takes in the
// parents too, so an active panel under an inactive parent is also not shown.
bool PanelShown(const engine::Ref<engine::Animator>& screen) {
  const engine::Object* panel = screen ? screen->object().FindChild("Panel") : nullptr;
  return panel != nullptr && panel->activeInHierarchy();
}

// One line saying where the run stands after `frame`, for scripts that pick frames to save:
//   trace 412 Level1 state 3 z 14.20 flame 1 gates 0 broken 0 bomb 0 tapping 0 fail 0 success 0 verdict ""
void Trace(int frame, engine::World& world) {
  const GameManager* manager = world.FindComponent<GameManager>();
  const PlayerController* lighter = world.FindComponent<PlayerController>();
  const FinishingManager* finishing = world.FindComponent<FinishingManager>();
  const RunTally* tally = world.FindComponent<RunTally>();
  int litGates = 0;
  for (const LaneGate* gate : world.FindComponents<LaneGate>()) {
    const engine::Object* torch = gate->object().FindChild("TorchL");
    const engine::Object* fire = torch != nullptr ? torch->FindChild("Fire") : nullptr;
    // The bool adds 0 or 1. A gate is counted by the fire under its left torch alone, and one
    // without that child adds nothing.
    litGates += fire != nullptr && fire->activeSelf();
  }
  std::printf("trace %d %s state %d z %.2f flame %d gates %d broken %d bomb %d tapping %d fail %d success %d verdict \"%s\"\n",
              frame, world.activeScene().name.c_str(), manager ? static_cast<int>(manager->gameState) : -1,
              lighter ? static_cast<double>(lighter->node().position().z) : 0.0,
              lighter && lighter->flameAnim && lighter->flameAnim->GetBool("On") ? 1 : 0, litGates,
              lighter && lighter->brokenPlayerVFX && lighter->brokenPlayerVFX->activeSelf() ? 1 : 0,
              tally && tally->bombSetOff() ? 1 : 0, finishing && finishing->isTapping() ? 1 : 0,
              manager && PanelShown(manager->gameFaildUI) ? 1 : 0, manager && PanelShown(manager->gameSuccessUI) ? 1 : 0,
              manager && manager->chefFeedbackText ? manager->chefFeedbackText->text().c_str() : "");
}

// A folder of its own for runs that must not read or change the player's progress.
class ScratchFolder {
 public:
  // The process id in the name keeps two screenshot runs at the same time out of each other's
  // folder. Only the path is made up here.
  ScratchFolder()
      : path_(std::filesystem::temp_directory_path() / ("emberchef-screenshot-" + std::to_string(::getpid()))) {}
  ~ScratchFolder() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program; a folder that cannot be removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still relies on it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Screenshot runs send nothing, so that the same command draws the same frame; the clients
// they get say that this is why, not that the build lacks them.
class ClientsOff {
 public:
  static constexpr const char* WHY = "screenshot runs send nothing, so that the same command draws the same frame";
  ClientsOff() {
    clients::AttributionClient::SetInstance(std::make_shared<clients::UnconfiguredAttributionClient>(WHY));
    clients::SocialClient::SetInstance(std::make_shared<clients::UnconfiguredSocialClient>(WHY));
  }
  ~ClientsOff() {
    clients::AttributionClient::SetInstance(nullptr);
    clients::SocialClient::SetInstance(nullptr);
  }
  ClientsOff(const ClientsOff&) = delete;
  ClientsOff& operator=(const ClientsOff&) = delete;
};

// Returns 2 when the arguments or the input script cannot be used, 1 when the platform fails to
// open, no frame was captured or the PNG cannot be written, and 0 once the picture is saved.
int RunScreenshot(const Options& options) {
  if (!options.frames) {
    std::fputs("emberchef: --screenshot needs --frames N (the frame to save)\n", stderr);
    return 2;
  }
  std::optional<engine::InputScript> script;
  if (!options.input.empty()) {
    engine::Result<engine::InputScript> read = engine::InputScript::Read(options.input);
    if (!read) {
      std::fprintf(stderr, "emberchef: %s\n", read.error().c_str());
      return 2;
    }
    script = std::move(read).value();
  }
  // Seeded before the world is built, so that random draws made during its construction and start
  // repeat as well.
  engine::Random::Seed(options.seed.value_or(SCREENSHOT_SEED));

  // Fresh progress unless a folder is given, so the same command gives the same picture.
  std::optional<ScratchFolder> scratch;
  engine::WorldSettings settings;
  settings.assetsDir = options.assetsDir;
  if (options.dataDir.empty()) {
    // The holder is declared before the world, so the folder is removed only after the world has
    // been destroyed.
    scratch.emplace();
    settings.dataDir = scratch->path();
  } else {
    settings.dataDir = options.dataDir;
  }
  engine::World world(settings);
  // Declared after the world and before the platform: on return the platform goes first, then the
  // clients are reset, then the world goes.
  const ClientsOff clientsOff;
  engine::PlatformSettings platformSettings;
  platformSettings.allowOffscreen = true;
  platformSettings.sound = false;
  platformSettings.vsync = false;
  auto opened = engine::DesktopPlatform::Open(world, platformSettings);
  if (!opened) {
    std::fprintf(stderr, "emberchef: %s\n", opened.error().c_str());
    return 1;
  }
  const std::unique_ptr<engine::DesktopPlatform> platform = std::move(opened).value();

  UnsavedProgressNotice::AddTo(world);
  world.Start();
  // The built-in player instead of a script, when asked.
  std::optional<BuiltinPlayer> player;
  if (options.autoplay) {
    AutoplaySettings playerSettings;
    playerSettings.frameSeconds = SCRIPTED_FRAME_SECONDS;
    playerSettings.chefTaps = options.chefTaps.value_or(-1);
    playerSettings.seed = options.seed;
    if (options.humanPlayer) playerSettings.player = PlayerKind::Human;
    player.emplace(world, playerSettings);
  }
  // Only the saved frame is drawn; the frames before it run the game alone.
  platform->SetDrawing(false);
  engine::Image frame;
  // Frames count from 1: with --frames 3, frames 1 and 2 are only stepped and frame 3 is stepped
  // and captured.
  for (int i = 1; i <= *options.frames; ++i) {
    // Input for frame i has to be reported before the step that plays frame i, or it would arrive
    // one frame late.
    if (script) script->Report(i, world.input(), world.screenSize());
    if (player) player->BeforeFrame();
    if (i < *options.frames) {
      platform->Step(SCRIPTED_FRAME_SECONDS);
    } else {
      frame = platform->StepAndCapture(SCRIPTED_FRAME_SECONDS);
    }
    if (player) player->AfterFrame();
    if (options.trace) Trace(i, world);
    // Checked after the step, so a quit during the last frame still leaves a picture to save. A
    // quit before it leaves the image empty, which the test below the loop catches.
    if (world.quitRequested()) break;
  }
  if (frame.rgba.empty()) {
    std::fputs("emberchef: the game quit before the frame to save\n", stderr);
    return 1;
  }
  if (engine::Result<void> saved = engine::WritePngFile(options.screenshot, frame); !saved) {
    std::fprintf(stderr, "emberchef: %s\n", saved.error().c_str());
    return 1;
  }
  std::printf("emberchef: frame %d (%d x %d) saved to %s\n", *options.frames, frame.width, frame.height,
              options.screenshot.string().c_str());
  return 0;
}

// Uses the same progress folder and assets as the window would have, and passes on the result of
// the autoplay run as the exit code.
int PlayHeadless(const Options& options, const std::string& why) {
  std::fprintf(stderr, "emberchef: the window could not open (%s); playing headless with the built-in player\n",
               why.c_str());
  AutoplaySettings settings;
  settings.levels = options.levels;
  settings.seed = options.seed;
  settings.dataDir = options.dataDir;
  settings.assetsDir = options.assetsDir;
  if (options.humanPlayer) settings.player = PlayerKind::Human;
  return RunAutoplay(settings, stdout);
}

}  // namespace

int RunWindowed(const Options& options) {
  if (!options.screenshot.empty()) return RunScreenshot(options);
  if (options.frames || !options.input.empty()) {
    std::fputs("emberchef: --frames and --input go with --screenshot FILE\n", stderr);
    return 2;
  }
  std::string error;
  {
    // Live reload rebuilds a level with the seed it was first made with.
    const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
    // Without --seed or --watch the drawn number goes unused and the engine's generator is left as
    // it is. With --watch alone, the drawn number seeds the world, goes to the live reload and is
    // printed.
    if (options.seed || options.watch) engine::Random::Seed(seed);
    engine::WorldSettings settings;
    settings.assetsDir = options.assetsDir;
    settings.dataDir = options.dataDir;
    engine::World world(settings);
    const clients::ServiceClients services(world);
    engine::PlatformSettings platformSettings;
    platformSettings.allowOffscreen = OffscreenAsked();
    auto opened = engine::DesktopPlatform::Open(world, platformSettings);
    if (opened) {
      const std::unique_ptr<engine::DesktopPlatform> platform = std::move(opened).value();
      // The notice and the live reload are both added before the world starts, so they are in
      // place from the first frame.
      UnsavedProgressNotice::AddTo(world);
      if (options.watch) {
        LiveReload::AddTo(world, options.assetsDir, seed);
        std::printf("emberchef --watch: %s, seed %llu; a saved change rebuilds the level\n",
                    options.assetsDir.string().c_str(), static_cast<unsigned long long>(seed));
        // Output to a pipe is buffered, and Run may not return for a long time, so the line is
        // pushed out now.
        std::fflush(stdout);
      }
      world.Start();
      platform->Run();
      return 0;
    }
    // Copied to the outer string because the result holding it ends with this block.
    error = opened.error();
  }
  // This world is gone before the headless one opens the same progress store.
  return PlayHeadless(options, error);
}

}  // namespace emberchef
