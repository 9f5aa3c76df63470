// What does a frame cost in the window backend, drawn by the software renderer offscreen, for
// a track with 100 pickups, scenery, a burning flame and the UI? 60 frames per second is the aim.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/camera.h"
#include "engine/platform/desktop/desktop_platform.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/mesh_primitives.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_effect.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/world.h"

namespace {

// One simulated frame in seconds: the step passed to the platform for both the warm-up and the
// measured frames, so the scene advances by the same amount however long a frame takes to compute.
constexpr float FRAME = 1.0f / 60.0f;
constexpr int PICKUPS = 100;

// The mesh name serves twice, as the object's name and as the primitive to build. Yaw is derived
// from depth, so neighbouring pickups face different ways without random numbers and each run
// builds the same scene: a pickup at z = 10 gets 10 * 7 = 70.
void Shape(engine::World& world, const char* mesh, engine::Vec3 at, engine::Vec3 scale, engine::Color color,
           bool castShadow = true) {
  engine::Object& object = world.CreateObject(mesh);
  object.node().SetLocalPose(at, engine::Quat::Euler({0, at.z * 7.0f, 0}), scale);
  auto& renderer = object.AddComponent<engine::MeshRenderer>();
  renderer.SetMesh(engine::MakePrimitiveMesh(mesh));
  renderer.SetColor(color);
  renderer.SetCastShadow(castShadow);
}

// Parents the new object to the canvas node and returns its rect, so the caller can go back
// through object() and put a label or image beside it.
engine::UiRect& UiObject(engine::World& world, const char* name, engine::Node& canvas, engine::Vec2 anchor,
                         engine::Vec2 size) {
  engine::Object& object = world.CreateObject(name, &canvas);
  auto& rect = object.AddComponent<engine::UiRect>();
  rect.SetAnchor(anchor);
  rect.SetSize(size);
  return rect;
}

// A lane running away from the camera with pickups on it, trees beside it and a HUD.
void BuildTrack(engine::World& world) {
  engine::Object& eye = world.CreateObject("Main Camera");
  eye.SetTag(engine::Camera::MAIN_CAMERA_TAG);
  eye.node().SetLocalPose({0, 4, -6}, engine::Quat::Euler({22, 0, 0}), {1, 1, 1});
  eye.AddComponent<engine::Camera>().backgroundColor = {0.45f, 0.7f, 0.95f, 1};
  engine::Object& sun = world.CreateObject("Sun");
  sun.node().SetRotation(engine::Quat::Euler({50, -30, 0}));
  sun.AddComponent<engine::Light>();

  Shape(world, "plane", {0, 0, 40}, {60, 1, 120}, {0.45f, 0.75f, 0.35f, 1}, false);
  Shape(world, "box", {0, -0.05f, 40}, {3, 0.1f, 100}, {0.8f, 0.6f, 0.35f, 1}, false);
  const char* meshes[] = {"sphere", "box", "cylinder", "capsule", "cone"};
  const engine::Color colors[] = {{0.9f, 0.3f, 0.2f, 1}, {0.95f, 0.8f, 0.2f, 1}, {0.4f, 0.25f, 0.15f, 1},
                                  {0.2f, 0.2f, 0.25f, 1}, {0.95f, 0.95f, 0.9f, 1}};
  // Lanes repeat every 3 pickups and meshes every 5, so the pattern repeats only after 15. For i =
  // 4 the lane is (4 % 3 - 1) * 0.9 = 0, the mesh is the cone and z is 1 + 3.6 = 4.6.
  for (int i = 0; i < PICKUPS; ++i) {
    const float lane = static_cast<float>(i % 3 - 1) * 0.9f;
    // One index picks both mesh and color, so the two arrays must stay the same length, and the 5
    // here must change with them.
    Shape(world, meshes[i % 5], {lane, 0.3f, 1.0f + static_cast<float>(i) * 0.9f}, {0.45f, 0.3f, 0.45f}, colors[i % 5]);
  }
  // Each pass adds a trunk and a crown at the same x and z, alternating sides: 40 meshes from z =
  // 0 to 85.5.
  for (int i = 0; i < 20; ++i) {
    const float side = i % 2 == 0 ? -4.0f : 4.0f;
    const float z = static_cast<float>(i) * 4.5f;
    Shape(world, "cylinder", {side, 0.6f, z}, {0.3f, 0.6f, 0.3f}, {0.45f, 0.3f, 0.2f, 1});
    Shape(world, "sphere", {side, 1.8f, z}, {1.4f, 1.4f, 1.4f}, {0.25f, 0.6f, 0.3f, 1});
  }

  engine::Object& lighter = world.CreateObject("Flame");
  lighter.node().SetPosition({0, 0.8f, 0});
  auto& flame = lighter.AddComponent<engine::ParticleEffect>();
  flame.kind = "flame";
  flame.rate = 150;
  flame.lifetime = 0.6f;
  flame.color = {1, 0.55f, 0.1f, 1};
  flame.Play();

  engine::Object& hud = world.CreateObject("Hud");
  hud.AddComponent<engine::UiCanvas>();
  UiObject(world, "Title", hud.node(), {0.5f, 0.9f}, {900, 160})
      .object()
      .AddComponent<engine::UiLabel>()
      .SetText("Level 1: Morning Market");
  UiObject(world, "Score", hud.node(), {0.5f, 0.1f}, {900, 80}).object().AddComponent<engine::UiLabel>().SetText(
      "Hold to light the flame: cook the food, spare the bombs");
  auto& bar = UiObject(world, "Bar", hud.node(), {0.5f, 0.8f}, {800, 50}).object().AddComponent<engine::UiImage>();
  bar.SetColor({1, 0.6f, 0.1f, 1});
  bar.SetFillAmount(0.6f);
  engine::Object& fade = world.CreateObject("Fade");
  fade.AddComponent<engine::UiCanvas>().SetSortOrder(1000);
  fade.AddComponent<engine::UiRect>().SetAnchor(engine::UiAnchor::Stretch());
  fade.GetComponent<engine::UiRect>()->SetSize({0, 0});
  // Alpha 0 keeps this stretched image from hiding the track, though its canvas has the high sort
  // order.
  fade.AddComponent<engine::UiImage>().SetColor({0, 0, 0, 0});
}

// args: anti-aliasing samples asked for (software renderers draw without), whether frames are
// drawn at all (the game's own share of the frame).
void BM_TrackFrame(benchmark::State& state) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::filesystem::path dataDir =
      std::filesystem::temp_directory_path() / ("ember-bench-render-" + std::to_string(::getpid()));
  {
    engine::WorldSettings settings;
    settings.assetsDir = std::filesystem::temp_directory_path();  // no build list: no scene
    settings.dataDir = dataDir;
    engine::World world(settings);
    engine::PlatformSettings platformSettings;
    platformSettings.allowOffscreen = true;
    platformSettings.sound = false;
    // Waiting for the display's refresh would otherwise count as frame cost.
    platformSettings.vsync = false;
    platformSettings.multisample = static_cast<int>(state.range(0));
    auto opened = engine::DesktopPlatform::Open(world, platformSettings);
    if (!opened) {
      state.SkipWithError(opened.error().c_str());
      return;
    }
    // Declared after the world it was opened with, so it is destroyed first. Both are gone when
    // the block ends, before the data folder is removed.
    const auto platform = std::move(opened).value();
    BuildTrack(world);
    // Set before the warm-up, so that the warm-up and the measured frames run in the same mode.
    platform->SetDrawing(state.range(1) != 0);
    // 60 steps of 1/60 make one simulated second, longer than the 0.6 particle lifetime. The loop
    // below starts the timing, so these steps are not measured.
    for (int i = 0; i < 60; ++i) platform->Step(FRAME);  // the flame is at full size
    for (auto _ : state) {
      platform->Step(FRAME);
      platform->renderer().Finish();  // the software renderer's threads are done with it
    }
    // A rate counter is divided by the elapsed time: 600 iterations in 5 seconds show as 120.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // These counts describe the last frame alone, so they are not divided by the iterations. With
    // drawing off they are left out.
    if (state.range(1) != 0) {
      const auto& stats = platform->renderer().lastFrame();
      state.counters["meshes"] = stats.meshes;
      state.counters["particles"] = stats.particles;
      state.counters["draws"] = stats.drawCalls;
    }
  }
  std::filesystem::remove_all(dataDir);
}
// Args follow the order of range(0) and range(1). Wall-clock time is used because the main
// thread's CPU time would miss work done on the renderer's threads.
BENCHMARK(BM_TrackFrame)
    ->ArgNames({"msaa", "drawn"})
    ->Args({4, 1})
    ->Args({0, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
