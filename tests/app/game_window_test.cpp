// The game as a player sees it in the window backend, drawn on SDL's offscreen driver (no
// display needed): frames are read by region and colour, not against golden images.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/object.h"
#include "engine/platform/desktop/desktop_platform.h"
#include "engine/platform/gl/gl_functions.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/platform/window_events.h"
#include "engine/png.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/random.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
// The pixel readers of the engine's own rendering tests.
#include "engine/platform/pixels.h"
#include "framework/spine_test_world.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/pause_control.h"
#include "gameplay/player_controller.h"

namespace {

using engine::Color;
using engine::Image;
using engine::Rect;
using engine::Vec2;
using engine::Vec3;
using namespace engine::test_support;

constexpr float FRAME = 1.0f / 60.0f;
constexpr std::uint64_t SEED = 11;
// Boot scene, fade and level load take about 220 frames.
constexpr int BOOT_FRAMES = 600;

bool Near(Color a, Color b, float tolerance) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}
bool Dark(Color c) { return Luminance(c) < 0.06f; }

// The browser page's loading screen colour (the first `background: #rrggbb` of its style).
Color PageBackground() {
  std::ifstream page(std::string(EMBER_SOURCE_DIR) + "/engine/platform/web/page/index.html");
  std::stringstream text;
  text << page.rdbuf();
  std::smatch found;
  const std::string html = text.str();
  if (!std::regex_search(html, found, std::regex("background: #([0-9a-fA-F]{6})"))) {
    throw std::runtime_error("index.html names no background colour");
  }
  const unsigned long rgb = std::stoul(found[1].str(), nullptr, 16);
  return {static_cast<float>((rgb >> 16) & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
          static_cast<float>(rgb & 255) / 255.0f, 1.0f};
}

// The real game on its shipped assets, in a 540 x 960 window, on fresh progress. Frames between
// captures run undrawn: only what a test reads is drawn.
class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    engine::Random::Seed(SEED);
    engine::PlatformSettings settings;
    settings.allowOffscreen = true;
    settings.sound = false;
    settings.vsync = false;
    auto opened = engine::DesktopPlatform::Open(*world, settings);
    ASSERT_TRUE(opened) << opened.error();
    platform = std::move(opened).value();
    platform->SetDrawing(false);
    world->Start();
  }
  void TearDown() override { platform.reset(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) platform->Step(FRAME);
  }
  Image Capture() { return platform->StepAndCapture(FRAME); }
  ::testing::AssertionResult RunUntil(const std::function<bool()>& done, int frames, std::string_view what) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return ::testing::AssertionSuccess();
      Frames(1);
    }
    return ::testing::AssertionFailure() << "no " << what << " within " << frames << " frames (scene \""
                                         << world->activeScene().name << "\")";
  }

  GameManager* Manager() { return world->FindComponent<GameManager>(); }
  engine::UiImage& Fade() {
    engine::Object* fade = nullptr;
    for (engine::UiImage* image : world->FindComponents<engine::UiImage>()) {
      if (image->object().name() == "FadeOverlay") fade = &image->object();
    }
    if (fade == nullptr) throw std::runtime_error("no fade overlay");
    return *fade->GetComponent<engine::UiImage>();
  }
  // The level's start screen, waiting for the first touch, with the fade gone.
  ::testing::AssertionResult RunToStartScreen() {
    return RunUntil(
        [&] {
          GameManager* manager = Manager();
          return manager != nullptr && manager->gameState == GameState::GAME_INITIALIZED && Fade().color().a <= 0.0f;
        },
        BOOT_FRAMES, "start screen with the fade gone");
  }

  engine::UiLabel& LabelShowing(std::string_view text) {
    for (engine::UiLabel* label : world->FindComponents<engine::UiLabel>()) {
      // The text itself, not the dark copy that shadows it.
      if (label->text() == text && Luminance(label->color()) > 0.5f) return *label;
    }
    throw std::runtime_error("no live label showing \"" + std::string(text) + "\"");
  }
  // A screen rectangle around the point, clipped to the window by the pixel readers.
  Rect AroundWorldPoint(Vec3 point, float half) {
    const Vec3 screen = engine::Camera::main(*world)->WorldToScreenPoint(point);
    return Around({screen.x, screen.y}, half);
  }
  Vec2 Spot() { return {world->screenSize().x * 0.5f, world->screenSize().y * 0.45f}; }
  void Tap() {
    world->input().ReportPress(Spot());
    Frames(1);
    world->input().ReportRelease(Spot());
    Frames(1);
  }

  // The window point (y down) the mouse gives for a screen position.
  Vec2 WindowPoint(Vec2 screen) {
    const engine::WindowEvents& events = platform->events();
    const Vec2 origin = events.ToScreen({0, 0});
    const Vec2 step = events.ToScreen({1, 1}) - origin;
    return {(screen.x - origin.x) / step.x, (screen.y - origin.y) / step.y};
  }
  // A left-button click at a screen position, through the window's own events.
  void Click(Vec2 screen) {
    const Vec2 point = WindowPoint(screen);
    platform->events().MouseButton(true, point);
    Frames(1);
    platform->events().MouseButton(false, point);
    Frames(1);
  }
  // The centre of the live button that calls `method`; fails the test when there is none.
  Vec2 ButtonCalling(std::string_view method) {
    for (engine::UiButton* button : world->FindComponents<engine::UiButton>()) {
      for (const engine::MethodCall& call : button->onClick()) {
        if (call.method == method) return button->ScreenRect().center();
      }
    }
    throw std::runtime_error("no live button calls " + std::string(method));
  }
  // Playing, with the lighter a few metres down the track.
  ::testing::AssertionResult RunIntoPlay() {
    if (auto start = RunToStartScreen(); !start) return start;
    Click(Spot());
    return RunUntil([&] { return world->FindComponent<PlayerController>()->node().position().z > 3; }, 200,
                    "lighter under way");
  }
  float LighterZ() { return world->FindComponent<PlayerController>()->node().position().z; }
  PauseControl& Pause() { return *world->FindComponent<PauseControl>(); }

  spine_testing::SpineWorld world{EMBER_ASSETS_DIR};
  std::unique_ptr<engine::DesktopPlatform> platform;
};

TEST_F(GameWindow, TheFirstDrawnFrameIsTheSplashInTheLoadingScreensColours) {
  const Image first = Capture();
  const Color page = PageBackground();
  const auto pageColoured = [&](Color c) { return Near(c, page, 2.5f / 255.0f); };
  const float width = static_cast<float>(first.width), height = static_cast<float>(first.height);
  EXPECT_GT(Fraction(first, Rect{{0, 0}, {width, height * 0.25f}}, pageColoured), 0.99f) << "the page's colour";
  EXPECT_TRUE(Near(Fade().color(), page, 1.0f / 255.0f)) << "scenes fade through the same colour";

  engine::UiLabel& title = LabelShowing("Ember Chef");
  const auto inked = [&](Color c) { return Near(c, title.color(), 0.12f); };
  // Letters cover part of their rectangle, not all of it.
  EXPECT_GT(Fraction(first, title.ScreenRect(), inked), 0.03f) << "the title";
  EXPECT_LT(Fraction(first, title.ScreenRect(), inked), 0.6f) << "the title";
  engine::Object* lighter = world->FindObject("Lighter");
  ASSERT_NE(lighter, nullptr);
  const Rect body = AroundWorldPoint(lighter->node().TransformPoint({0, 0.5f, 0}), 12);
  EXPECT_GT(Fraction(first, body, [](Color c) { return c.r > 0.5f && c.g < 0.3f; }), 0.8f) << "the lighter";
  // Just catching: the flame is small over the chimney.
  const Rect flame = AroundWorldPoint(lighter->node().TransformPoint({-0.12f, 1.6f, 0}), 4);
  EXPECT_GT(Fraction(first, flame, [](Color c) { return c.r > 0.9f && c.g > 0.6f; }), 0.2f) << "burning";

  // The bar: empty at first, half full after half the wait.
  const engine::UiImage* bar = nullptr;
  for (engine::UiImage* image : world->FindComponents<engine::UiImage>()) {
    if (image->object().name() == "Fill") bar = image;
  }
  ASSERT_NE(bar, nullptr);
  const Rect track = bar->ScreenRect();
  const auto filled = [&](Color c) { return Near(c, bar->color(), 0.05f); };
  EXPECT_LT(Fraction(first, track, filled), 0.05f);
  Frames(74);
  EXPECT_NEAR(Fraction(Capture(), track, filled), 0.5f, 0.05f);
}

// What the level scenes and the templates draw: every "mesh", "texture" and "sprite" named.
std::set<std::string> NamesInLevelData(const char* key) {
  std::set<std::string> names;
  const std::regex named("\"" + std::string(key) + "\": *\"([^\"]+)\"");
  for (const auto& folder : {"scenes", "templates"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(EMBER_ASSETS_DIR) + "/" + folder)) {
      if (std::string(folder) == "scenes" && entry.path().stem().string().rfind("Level", 0) != 0) continue;
      std::ifstream file(entry.path());
      std::stringstream text;
      text << file.rdbuf();
      const std::string json = text.str();
      for (std::sregex_iterator it(json.begin(), json.end(), named), end; it != end; ++it) names.insert((*it)[1]);
    }
  }
  return names;
}

TEST_F(GameWindow, TheSplashReadiesTheLevelsDrawingBeforeTheFirstLevelLoads) {
  engine::LogCapture log;
  engine::GlRenderer& renderer = platform->renderer();
  for (std::uint32_t program : renderer.programs()) {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << "program " << program;
  }
  std::set<std::string> meshes = NamesInLevelData("mesh");
  const std::set<std::string> surfaceTextures = NamesInLevelData("texture");
  const std::set<std::string> pictures = NamesInLevelData("sprite");
  std::set<std::string> textures = surfaceTextures;
  textures.insert(pictures.begin(), pictures.end());
  ASSERT_GE(meshes.size(), 3u);
  ASSERT_GE(textures.size(), 2u);
  // What is named and not yet both in the asset cache and on the GPU.
  const auto notReady = [&] {
    std::set<std::string> missing = meshes;
    missing.insert(textures.begin(), textures.end());
    for (const auto& mesh : world->assets().All<engine::Mesh>()) {
      if (renderer.HasUploaded(*mesh)) missing.erase(mesh->name);
    }
    for (const auto& texture : world->assets().All<engine::Texture>()) {
      if (renderer.HasUploaded(*texture)) missing.erase(texture->name);
    }
    return missing;
  };

  platform->SetDrawing(true);
  bool sawSplashWhileReadying = false;
  std::set<std::string> missingAtLoad;
  bool readyingAtLoad = true;
  for (int i = 0; i < BOOT_FRAMES && world->activeScene().buildIndex == 0; ++i) {
    // The last boot frame's figures are those of the frame before the level's load.
    missingAtLoad = notReady();
    readyingAtLoad = renderer.preparing();
    if (!renderer.preparing() || sawSplashWhileReadying) {
      Frames(1);
      continue;
    }
    const Image frame = Capture();
    engine::UiLabel& title = LabelShowing("Ember Chef");
    EXPECT_GT(Fraction(frame, title.ScreenRect(), [&](Color c) { return Near(c, title.color(), 0.12f); }), 0.03f)
        << "the splash's title while the levels are readied";
    sawSplashWhileReadying = true;
  }
  ASSERT_EQ(world->activeScene().name, "Level1");
  EXPECT_TRUE(sawSplashWhileReadying);
  EXPECT_FALSE(readyingAtLoad);
  EXPECT_TRUE(missingAtLoad.empty()) << "not ready: " << *missingAtLoad.begin();
  // Each texture is readied only in the passes the data draws it in: on a surface, as a picture.
  bool sawPictureOnly = false;
  for (const auto& texture : world->assets().All<engine::Texture>()) {
    if (!textures.contains(texture->name)) continue;
    const unsigned expected = (surfaceTextures.contains(texture->name) ? engine::TEXTURE_ON_SURFACE : 0u) |
                              (pictures.contains(texture->name) ? engine::TEXTURE_AS_PICTURE : 0u);
    sawPictureOnly = sawPictureOnly || expected == engine::TEXTURE_AS_PICTURE;
    EXPECT_EQ(renderer.ReadiedUses(*texture) & (engine::TEXTURE_ON_SURFACE | engine::TEXTURE_AS_PICTURE), expected)
        << texture->name;
  }
  EXPECT_TRUE(sawPictureOnly) << "the levels name a texture only as a picture";
  EXPECT_EQ(renderer.glErrorCount(), 0);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
}

TEST_F(GameWindow, FadeCoversTheScreenBetweenScenesAndLeavesTheStartScreenUndimmed) {
  ASSERT_TRUE(RunUntil([&] { return world->activeScene().name == "Level1"; }, BOOT_FRAMES, "level scene"));
  const Image covered = Capture();
  const Rect everything{{0, 0}, {static_cast<float>(covered.width), static_cast<float>(covered.height)}};
  EXPECT_GT(Fraction(covered, everything, Dark), 0.98f) << "the level's first frame shows through the fade";

  ASSERT_TRUE(RunToStartScreen());
  const Image start = Capture();
  EXPECT_LT(Fraction(start, everything, Dark), 0.05f);
  // Level 1 is a sunny market (a mean near 0.7): a fifth of black over it, or the dark
  // backdrop a start screen might put there, takes it under the bound.
  EXPECT_GT(MeanLuminance(start, everything), 0.62f) << "the start screen is dimmed";
}

TEST_F(GameWindow, StartScreenShowsItsTitleUntilTheFirstTouch) {
  ASSERT_TRUE(RunToStartScreen());
  engine::UiLabel& title = LabelShowing("EMBER CHEF");
  const Rect where = title.ScreenRect();
  const Color ink = title.color();
  const auto inked = [&](Color c) { return Near(c, ink, 0.12f); };
  const Image shown = Capture();
  // Letters cover part of their rectangle, not all of it.
  EXPECT_GT(Fraction(shown, where, inked), 0.08f);
  EXPECT_LT(Fraction(shown, where, inked), 0.6f);

  Tap();
  Frames(5);
  EXPECT_LT(Fraction(Capture(), where, inked), 0.01f) << "the title stays up in play";
}

TEST_F(GameWindow, HoldingThePointerLightsTheFlameAndLiftingItPutsItOut) {
  ASSERT_TRUE(RunToStartScreen());
  PlayerController& lighter = *world->FindComponent<PlayerController>();
  const engine::Node& flame = lighter.flameAnim->object().node();
  // Yellow-hot: the flame's core and its particles, brighter than the orange track or the food.
  const auto bright = [](Color c) { return c.r > 0.95f && c.g > 0.88f && c.b < 0.6f; };
  // Just above the wick, where the flame burns; the camera keeps the lighter in place on screen.
  const auto flameRegion = [&] { return AroundWorldPoint(flame.position() + Vec3{0, 0.45f, 0}, 24); };

  const float before = Fraction(Capture(), flameRegion(), bright);
  world->input().ReportPress(Spot());
  Frames(20);
  ASSERT_TRUE(lighter.lighterOn());
  const float burning = Fraction(Capture(), flameRegion(), bright);

  world->input().ReportRelease(Spot());
  // Long enough for the last flame particles to die.
  Frames(30);
  ASSERT_FALSE(lighter.lighterOn());
  const float out = Fraction(Capture(), flameRegion(), bright);

  EXPECT_LT(before, 0.03f);
  EXPECT_GT(burning, 0.2f);
  EXPECT_LT(out, 0.03f);
}

TEST_F(GameWindow, FillBarInTheChefSceneGrowsWithTaps) {
  ASSERT_TRUE(RunToStartScreen());
  Tap();
  // Past the pickups, a few metres before the finish: the chef scene follows at once.
  PlayerController& lighter = *world->FindComponent<PlayerController>();
  lighter.node().SetPosition({0, 0, lighter.finishLine->node().position().z - 3});
  FinishingManager& finishing = *world->FindComponent<FinishingManager>();
  ASSERT_TRUE(RunUntil([&] { return finishing.isTapping(); }, 400, "tapping"));

  engine::UiImage& fill = *finishing.fillSprite;
  const Rect bar = fill.ScreenRect();
  const Color colour = fill.color();
  const auto filled = [&](const Image& image) {
    return Fraction(image, bar, [&](Color c) { return Near(c, colour, 0.1f); });
  };
  const float none = filled(Capture());
  Tap();
  const float one = filled(Capture());
  Tap();
  Tap();
  const float three = filled(Capture());

  EXPECT_LT(none, 0.03f);
  // A quarter of the bar a tap.
  EXPECT_NEAR(one, 0.25f, 0.08f);
  EXPECT_NEAR(three, 0.75f, 0.08f);
}

TEST_F(GameWindow, PlaysHundredsOfDrawnFramesWithoutAnError) {
  engine::LogCapture log;
  platform->SetDrawing(true);
  ASSERT_TRUE(RunToStartScreen());
  world->input().ReportPress(Spot());
  Frames(60);
  world->input().ReportRelease(Spot());
  Frames(60);
  EXPECT_EQ(Manager()->gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_EQ(platform->renderer().glErrorCount(), 0);
  // The track, its pickups, the lighter and the scenery in view: the steep play camera frames
  // the lane closely, so fewer than the whole roadside.
  EXPECT_GT(platform->renderer().lastFrame().meshes, 25);
  EXPECT_GT(platform->renderer().lastFrame().uiElements, 0);
  for (const engine::LogLine& line : log.lines()) {
    EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;
  }
}

TEST_F(GameWindow, PauseButtonHoldsPlayUntilATapOnThePausedScreen) {
  ASSERT_TRUE(RunIntoPlay());
  PlayerController& lighter = *world->FindComponent<PlayerController>();
  const Vec2 pauseButton = ButtonCalling("Pause");
  // The press on the button is the button's: the flame stays out while it is held there.
  platform->events().MouseButton(true, WindowPoint(pauseButton));
  Frames(3);
  EXPECT_FALSE(lighter.lighterOn()) << "a press on the pause button lit the flame";
  platform->events().MouseButton(false, WindowPoint(pauseButton));
  Frames(1);
  ASSERT_TRUE(Pause().paused());
  Frames(2);
  const float stoppedAt = LighterZ();
  Frames(60);
  EXPECT_EQ(LighterZ(), stoppedAt) << "the lighter runs on while paused";
  EXPECT_EQ(Manager()->gameState, GameState::GAME_PLAY_PAUSED);
  EXPECT_TRUE(LabelShowing("PAUSED").object().activeInHierarchy());

  // The paused screen takes the tap, wherever it lands; play goes on from where it stopped.
  Click(Spot());
  Frames(30);
  EXPECT_FALSE(Pause().paused());
  EXPECT_EQ(Manager()->gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_GT(LighterZ(), stoppedAt);
  EXPECT_NEAR(LighterZ(), stoppedAt, 4.0f) << "the pause was made up for with a jump";
  EXPECT_FALSE(Pause().pausedScreen->activeInHierarchy());
}

TEST_F(GameWindow, ComingBackToTheWindowShowsThePausedScreenInsteadOfPlaying) {
  ASSERT_TRUE(RunIntoPlay());
  platform->events().FocusChanged(false);
  Frames(1);
  ASSERT_TRUE(world->applicationPaused());
  platform->events().FocusChanged(true);
  Frames(2);
  const float backAt = LighterZ();
  Frames(60);
  EXPECT_TRUE(Pause().paused());
  EXPECT_EQ(LighterZ(), backAt) << "play resumed by itself";

  Click(Spot());
  Frames(30);
  EXPECT_EQ(Manager()->gameState, GameState::GAME_PLAY_STARTED);
  EXPECT_GT(LighterZ(), backAt);
}

TEST_F(GameWindow, NothingPausesOutsidePlay) {
  ASSERT_TRUE(RunToStartScreen());
  platform->events().FocusChanged(false);
  Frames(1);
  platform->events().FocusChanged(true);
  Frames(2);
  EXPECT_FALSE(Pause().paused());
  // The start screen still starts play with the first touch.
  Click(Spot());
  Frames(2);
  EXPECT_EQ(Manager()->gameState, GameState::GAME_PLAY_STARTED);
}

}  // namespace
