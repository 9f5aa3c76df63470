// Every text of every screen, read as a player reads it: drawn by the window backend (SDL's
// offscreen driver), each label's letters found by drawing the frame again without the labels,
// and the contrast of the letters against what is behind them measured as WCAG's ratio. And
// the screens' text sizes and places in every window shape a player may give them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <optional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/platform/desktop/desktop_platform.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/platform/window_events.h"
#include "engine/png.h"
#include "engine/random.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "framework/spine_test_world.h"
#include "gameplay/finishing_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/pause_control.h"
#include "gameplay/player_controller.h"
#include "gameplay/run_tally.h"

namespace {

using engine::Color;
using engine::Image;
using engine::Rect;
using engine::Vec2;

constexpr float FRAME = 1.0f / 60.0f;
constexpr int BOOT_FRAMES = 600;
constexpr double MINIMUM_RATIO = 4.5;

// A backdrop or a dimming image over the whole screen (a pixel short of it counts, for the
// rounding of a stretched rectangle).
bool WholeScreen(const Rect& r, Vec2 screen) { return r.size().x >= screen.x - 1 && r.size().y >= screen.y - 1; }

// WCAG 2 relative luminance of an sRGB colour.
double RelativeLuminance(Color c) {
  const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
double ContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

Color Pixel(const Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(image.height - 1 - y) * image.width + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
}
float Difference(Color a, Color b) {
  return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// One text as drawn: the box its letters cover and their contrast with what lies behind them.
struct TextReading {
  std::string name;
  std::string text;
  Rect box;
  double ratio = 1;
  // The plate the text stands on (the last smaller image drawn before it under its centre);
  // empty when it stands on the scene or on a backdrop.
  std::optional<Rect> plate;
};

// The letters are the pixels the label changes (`alone` is the frame with only it and its dark
// copy hidden). Their colour is the median of the most changed ones (the letters' cores, not
// their anti-aliased edges); what is behind them is the frame without any text (`bare`), inside
// the letters' box, at its worst (the 98th percentile towards the ink).
TextReading Read(const engine::UiLabel& label, const Image& with, const Image& alone, const Image& bare) {
  TextReading reading{label.object().name(), label.text(), {}, 1, std::nullopt};
  const Rect layout = label.ScreenRect();
  const int x0 = std::max(0, static_cast<int>(layout.min.x)), x1 = std::min(with.width, static_cast<int>(layout.max.x));
  const int y0 = std::max(0, static_cast<int>(layout.min.y)), y1 = std::min(with.height, static_cast<int>(layout.max.y));
  float strongest = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) strongest = std::max(strongest, Difference(Pixel(with, x, y), Pixel(alone, x, y)));
  }
  if (strongest < 0.1f) return reading;  // nothing of it shows
  std::vector<double> ink;
  int bx0 = x1, bx1 = x0, by0 = y1, by1 = y0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float d = Difference(Pixel(with, x, y), Pixel(alone, x, y));
      if (d < 0.25f * strongest) continue;
      bx0 = std::min(bx0, x), bx1 = std::max(bx1, x + 1), by0 = std::min(by0, y), by1 = std::max(by1, y + 1);
      if (d >= 0.8f * strongest) ink.push_back(RelativeLuminance(Pixel(with, x, y)));
    }
  }
  std::nth_element(ink.begin(), ink.begin() + ink.size() / 2, ink.end());
  const double inkLuminance = ink[ink.size() / 2];
  std::vector<double> behind;
  for (int y = by0; y < by1; ++y) {
    for (int x = bx0; x < bx1; ++x) behind.push_back(RelativeLuminance(Pixel(bare, x, y)));
  }
  std::sort(behind.begin(), behind.end());
  const double meanBehind = std::accumulate(behind.begin(), behind.end(), 0.0) / static_cast<double>(behind.size());
  const auto at = [&](double share) { return behind[static_cast<std::size_t>(share * (behind.size() - 1))]; };
  const double worst = inkLuminance > meanBehind ? at(0.98) : at(0.02);
  reading.box = {{static_cast<float>(bx0), static_cast<float>(by0)}, {static_cast<float>(bx1), static_cast<float>(by1)}};
  reading.ratio = ContrastRatio(inkLuminance, worst);
  return reading;
}

// The real game on its shipped assets in an offscreen window of the given size, on fresh
// progress; frames between readings run undrawn.
class ScreenWindow {
 public:
  ScreenWindow(int width, int height) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    engine::Random::Seed(11);
    engine::PlatformSettings settings;
    settings.width = width;
    settings.height = height;
    settings.allowOffscreen = true;
    settings.sound = false;
    settings.vsync = false;
    auto opened = engine::DesktopPlatform::Open(*world_, settings);
    if (!opened) throw std::runtime_error("no offscreen window: " + opened.error());
    platform_ = std::move(opened).value();
    platform_->SetDrawing(false);
    world_->Start();
  }
  ~ScreenWindow() { platform_.reset(); }

  engine::World& world() { return *world_; }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) platform_->Step(FRAME);
  }
  ::testing::AssertionResult RunUntil(const std::function<bool()>& done, int frames, std::string_view what) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return ::testing::AssertionSuccess();
      Frames(1);
    }
    return ::testing::AssertionFailure() << "no " << what << " within " << frames << " frames (scene \""
                                         << world_->activeScene().name << "\")";
  }
  GameManager& Manager() { return *world_->FindComponent<GameManager>(); }
  PlayerController& Lighter() { return *world_->FindComponent<PlayerController>(); }
  ::testing::AssertionResult RunToStartScreen(std::string_view scene) {
    return RunUntil(
        [&] {
          GameManager* manager = world_->FindComponent<GameManager>();
          return world_->activeScene().name == scene && manager != nullptr &&
                 manager->gameState == GameState::GAME_INITIALIZED;
        },
        BOOT_FRAMES, std::string("start screen of ") + std::string(scene));
  }

  // A left-button click through the window's events, at a screen position (y up).
  void Click(Vec2 screen) {
    const engine::WindowEvents& events = platform_->events();
    const Vec2 origin = events.ToScreen({0, 0});
    const Vec2 step = events.ToScreen({1, 1}) - origin;
    const Vec2 point{(screen.x - origin.x) / step.x, (screen.y - origin.y) / step.y};
    platform_->events().MouseButton(true, point);
    Frames(1);
    platform_->events().MouseButton(false, point);
    Frames(1);
  }
  Vec2 Spot() { return {world_->screenSize().x * 0.5f, world_->screenSize().y * 0.45f}; }
  Vec2 ButtonCalling(std::string_view method) {
    for (engine::UiButton* button : world_->FindComponents<engine::UiButton>()) {
      for (const engine::MethodCall& call : button->onClick()) {
        if (call.method == method) return button->ScreenRect().center();
      }
    }
    throw std::runtime_error("no live button calls " + std::string(method));
  }

  // Every shown text of the frame as it stands, read from two drawings of it. A text under a
  // screen that dims everything below it (the paused screen over the play screen) is not one
  // the player is meant to read then, and is left out.
  std::vector<TextReading> ReadTexts() {
    const Vec2 screen = world_->screenSize();
    std::vector<engine::UiLabel*> labels;
    std::vector<std::optional<Rect>> plates;
    std::vector<const engine::UiImage*> images;  // drawn so far
    world_->ui().ForEachElement([&](engine::UiElement& element) {
      if (auto* image = dynamic_cast<const engine::UiImage*>(&element)) {
        const Rect r = image->ScreenRect();
        if (WholeScreen(r, screen) && image->color().a >= 0.5f) labels.clear(), plates.clear();
        images.push_back(image);
      } else if (auto* label = dynamic_cast<engine::UiLabel*>(&element)) {
        const Vec2 centre = label->ScreenRect().center();
        std::optional<Rect> plate;
        for (auto it = images.rbegin(); it != images.rend(); ++it) {
          const Rect r = (*it)->ScreenRect();
          if (WholeScreen(r, screen)) break;
          if ((*it)->color().a >= 0.5f && r.Contains(centre)) {
            plate = r;
            break;
          }
        }
        labels.push_back(label);
        plates.push_back(plate);
      }
    });
    const Image with = Draw();
    std::vector<engine::UiLabel*> shown;
    for (engine::UiLabel* label : world_->FindComponents<engine::UiLabel>()) {
      if (label->isActiveAndEnabled()) shown.push_back(label);
    }
    const auto setShown = [&](bool on, const engine::UiLabel* only) {
      for (engine::UiLabel* label : shown) {
        const bool twin = only != nullptr && label->object().name() == only->object().name() + "Shadow" &&
                          label->node().parent() == only->node().parent();
        if (only == nullptr || label == only || twin) label->SetEnabled(on);
      }
    };
    setShown(false, nullptr);
    const Image bare = Draw();
    setShown(true, nullptr);
    std::vector<TextReading> readings;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const engine::UiLabel& label = *labels[i];
      const std::string& name = label.object().name();
      // A text's dark copy is part of its letters, not a text of its own.
      if (label.text().empty() || label.color().a < 0.05f || name.ends_with("Shadow")) continue;
      setShown(false, &label);
      const Image alone = Draw();
      setShown(true, &label);
      readings.push_back(Read(label, with, alone, bare));
      readings.back().plate = plates[i];
    }
    return readings;
  }

 private:
  Image Draw() {
    engine::GlRenderer& renderer = platform_->renderer();
    renderer.CaptureNextFrame();
    renderer.Render(*world_);
    std::optional<Image> frame = renderer.TakeCapture();
    if (!frame) throw std::runtime_error("no frame captured");
    return std::move(*frame);
  }

  spine_testing::SpineWorld world_{EMBER_ASSETS_DIR};
  std::unique_ptr<engine::DesktopPlatform> platform_;
};

std::string Table(const std::string& moment, const std::vector<TextReading>& readings) {
  std::ostringstream out;
  for (const TextReading& r : readings) {
    std::string text = r.text;
    std::replace(text.begin(), text.end(), '\n', ' ');
    out << std::left << std::setw(16) << moment << std::setw(18) << r.name << std::setw(30) << ("\"" + text + "\"")
        << " box " << std::right << std::setw(4) << static_cast<int>(r.box.min.x) << "," << std::setw(4)
        << static_cast<int>(r.box.min.y) << " " << std::setw(3) << static_cast<int>(r.box.size().x) << "x"
        << std::setw(3) << static_cast<int>(r.box.size().y) << "  " << std::fixed << std::setprecision(1) << r.ratio
        << ":1\n";
  }
  return out.str();
}

// What every text of a moment must be: at 4.5:1 or better against what is behind it, its
// letters inside the window and inside its plate, clear of every other text, and lines at least
// 12 window points tall (the window's points are the page's CSS pixels in the browser).
void CheckTexts(ScreenWindow& window, const std::string& moment, std::string& table) {
  std::vector<TextReading> readings = window.ReadTexts();
  EXPECT_FALSE(readings.empty()) << moment << ": no text";
  table += Table(moment, readings);
  const Vec2 screen = window.world().screenSize();
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const TextReading& r = readings[i];
    const std::string what = moment + " \"" + r.text + "\" (" + r.name + ")";
    EXPECT_GE(r.ratio, MINIMUM_RATIO) << what;
    EXPECT_TRUE(r.box.min.x >= 0 && r.box.min.y >= 0 && r.box.max.x <= screen.x && r.box.max.y <= screen.y)
        << what << " runs off the window";
    if (r.plate) {
      const Rect& p = *r.plate;
      EXPECT_TRUE(r.box.min.x >= p.min.x - 1 && r.box.min.y >= p.min.y - 1 && r.box.max.x <= p.max.x + 1 &&
                  r.box.max.y <= p.max.y + 1)
          << what << " crosses its plate's edge: letters " << r.box.min.x << "," << r.box.min.y << " - " << r.box.max.x
          << "," << r.box.max.y << ", plate " << p.min.x << "," << p.min.y << " - " << p.max.x << "," << p.max.y;
    }
    for (std::size_t j = i + 1; j < readings.size(); ++j) {
      const Rect& o = readings[j].box;
      const bool overlap = r.box.min.x < o.max.x && o.min.x < r.box.max.x && r.box.min.y < o.max.y && o.min.y < r.box.max.y;
      EXPECT_FALSE(overlap) << what << " and \"" << readings[j].text << "\" cover each other";
    }
  }
  for (engine::UiLabel* label : window.world().FindComponents<engine::UiLabel>()) {
    if (label->text().empty() || label->color().a < 0.05f) continue;
    const float line = label->fontSize() * engine::UiScaleFactor(label->object()) * engine::UiNodeScale(label->object()).y;
    EXPECT_GE(line, 12.0f) << moment << " \"" << label->text() << "\" (" << label->object().name() << ")";
  }
}

// The smaller-than-the-screen UI element over a world point, or "" when it is in sight.
std::string Covering(ScreenWindow& window, engine::Vec3 point) {
  const Vec2 screen = window.world().screenSize();
  const engine::Vec3 at = engine::Camera::main(window.world())->WorldToScreenPoint(point);
  std::string over;
  window.world().ui().ForEachElement([&](engine::UiElement& element) {
    const Rect r = element.ScreenRect();
    if (!WholeScreen(r, screen) && r.Contains({at.x, at.y})) over = element.object().name();
  });
  return over;
}

// In play, the lane ahead is in sight wherever it is on the screen: no part of the HUD lies
// over a spot where an enemy or a torch gate of the level can stand, at any distance ahead, so
// an enemy is seen before its gate has to be lit. (The camera follows the lighter, so where the
// lane ahead shows on the screen is the same all through the run.)
void CheckTrackInSight(ScreenWindow& window, const std::string& scene) {
  engine::World& world = window.world();
  const Vec2 screen = world.screenSize();
  std::vector<std::pair<std::string, Rect>> hud;
  world.ui().ForEachElement([&](engine::UiElement& element) {
    const Rect r = element.ScreenRect();
    if (!WholeScreen(r, screen)) hud.emplace_back(element.object().name(), r);
  });
  const engine::Camera& camera = *engine::Camera::main(world);
  const float lighterZ = window.Lighter().node().position().z;
  int inSight = 0;
  for (engine::Collider* collider : world.FindComponents<engine::Collider>()) {
    const engine::Object& object = collider->object();
    if (object.layer() != ConstantManager::ENEMY_LAYER && object.layer() != ConstantManager::SENSOR) continue;
    const engine::Vec3 stands = object.node().position();
    for (float ahead = 1; ahead <= 80; ahead += 0.5f) {
      const engine::Vec3 at = camera.WorldToScreenPoint({stands.x, stands.y, lighterZ + ahead});
      const Vec2 point{at.x, at.y};
      if (at.z <= 0 || !Rect{{0, 0}, screen}.Contains(point)) continue;
      ++inSight;
      for (const auto& [name, r] : hud) {
        EXPECT_FALSE(r.Contains(point)) << scene << ": \"" << object.name() << "\" " << ahead << " ahead, at "
                                        << point.x << ", " << point.y << ", would be under the HUD's \"" << name
                                        << "\"";
      }
    }
  }
  EXPECT_GT(inSight, 0) << scene << ": the lane ahead is nowhere on the screen";
}

// The moments of the level now waiting at its start screen, each checked: the start screen,
// play, the paused screen, the failure screen, the chef's countdown and the verdict that is
// hardest to read (the red "Yuck!"); then on to the next level.
void PlayThrough(ScreenWindow& window, const std::string& scene, std::string& table) {
  SCOPED_TRACE(scene);
  ASSERT_TRUE(window.RunToStartScreen(scene));
  // The fade has gone and the tap hint blinks down towards its faintest.
  window.Frames(90);
  CheckTexts(window, scene + " start", table);

  window.Click(window.Spot());
  window.Frames(40);
  CheckTexts(window, scene + " play", table);
  CheckTrackInSight(window, scene);
  {
    // The counter at the height of its pop, with the widest count a level has: clear of "FOOD"
    // and inside its plate.
    engine::UiLabel& counter = *window.world().FindComponent<RunTally>()->counterText;
    const std::string count = counter.text();
    counter.SetText("88 / 88");
    counter.node().SetLocalScale({RunTally::POP_SCALE, RunTally::POP_SCALE, 1});
    CheckTexts(window, scene + " pop", table);
    counter.node().SetLocalScale({1, 1, 1});
    counter.SetText(count);
  }
  window.Click(window.ButtonCalling("Pause"));
  CheckTexts(window, scene + " paused", table);
  window.Click(window.Spot());
  window.Frames(2);
  ASSERT_EQ(window.Manager().gameState, GameState::GAME_PLAY_STARTED);

  // Onto the first enemy: the failure screen, once the blast has had its moment.
  engine::Object* enemy = nullptr;
  for (engine::Collider* collider : window.world().FindComponents<engine::Collider>()) {
    engine::Object& object = collider->object();
    const float z = object.node().position().z;
    if (object.layer() == ConstantManager::ENEMY_LAYER && (enemy == nullptr || z < enemy->node().position().z)) {
      enemy = &object;
    }
  }
  ASSERT_NE(enemy, nullptr);
  PlayerController* lighter = &window.Lighter();
  lighter->node().SetPosition({0, lighter->node().position().y, enemy->node().position().z - 1.0f});
  ASSERT_TRUE(
      window.RunUntil([&] { return window.Manager().gameState == GameState::GAME_PLAY_ENDED; }, 120, "failure"));
  // The blast's slow motion and the screen's slam are over.
  window.Frames(150);
  CheckTexts(window, scene + " failure", table);
  // What broke the lighter stays in sight beside the button, under no plate of the screen.
  EXPECT_EQ(Covering(window, enemy->node().position()), "") << scene << ": the enemy that broke the lighter";
  window.Click(window.ButtonCalling("ReloadLevel"));
  ASSERT_TRUE(window.RunToStartScreen(scene));

  // A clear lane to the finish and no taps for the chef: the red verdict.
  for (engine::Collider* collider : window.world().FindComponents<engine::Collider>()) {
    if (collider->object().layer() == ConstantManager::ENEMY_LAYER) collider->object().SetActive(false);
  }
  window.Click(window.Spot());
  window.Frames(2);
  lighter = &window.Lighter();
  lighter->node().SetPosition({0, lighter->node().position().y, lighter->finishLine->node().position().z - 2});
  FinishingManager& finishing = *window.world().FindComponent<FinishingManager>();
  ASSERT_TRUE(window.RunUntil([&] { return finishing.isTapping(); }, 400, "the chef's countdown"));
  window.Frames(10);
  CheckTexts(window, scene + " chef", table);
  // One tap (still the red verdict): its tick rises from the bar, clear of every text.
  window.Click(window.Spot());
  window.Frames(6);
  CheckTexts(window, scene + " chef tap", table);
  ASSERT_TRUE(window.RunUntil([&] { return !window.Manager().gameSuccessUI->GetBool(ConstantManager::HIDE); }, 900,
                              "success screen"));
  window.Frames(60);
  CheckTexts(window, scene + " verdict", table);
  window.Click(window.ButtonCalling("NextLevel"));
}

// Every level, in a portrait phone's shape; prints the table of readings.
TEST(ScreenText, EveryTextOfEveryLevelReads) {
  ScreenWindow window(540, 960);
  std::string table;
  for (int level = 1; level <= 5; ++level) PlayThrough(window, "Level" + std::to_string(level), table);
  std::cout << "text contrast, WCAG ratio (window 540 x 960):\n" << table;
}

// Level 1 in the window shapes players give it: small and tall phones, a square window, a wide
// desktop window and a phone held sideways.
TEST(ScreenText, EveryWindowShapeKeepsTheTextReadable) {
  const struct {
    int width, height;
  } shapes[] = {{360, 640}, {390, 844}, {900, 900}, {1280, 720}, {844, 390}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    ScreenWindow window(shape.width, shape.height);
    std::string table;
    PlayThrough(window, "Level1", table);
  }
}

}  // namespace
