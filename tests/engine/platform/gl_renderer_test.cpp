/*
 * Draws the RenderTest scene offscreen and judges the captured frames by the brightness of
 * regions, the share of pixels of a colour, and the renderer's own counters. The fixture opens a
 * fresh world for each test. A test then changes components in it and captures again, so it mostly
 * compares frames of the same world before and after one change. World points are projected
 * through the main camera to find the regions to look at. The counters describe the last frame
 * drawn, so they are read right after the capture they belong to.
 */
#include "engine/platform/gl/gl_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/asset_cache.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/render/light.h"
#include "engine/render/mesh_primitives.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_effect.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "tests/engine/platform/offscreen_world.h"
#include "tests/engine/platform/pixels.h"

// Rendering is checked as a player would see it, by regions and colour statistics of
// frames drawn offscreen, never against exact golden images.
namespace engine {
namespace {

using test_support::Fraction;
using test_support::Luminance;
using test_support::MeanLuminance;
using test_support::OffscreenWorld;
using test_support::PixelAt;

// Owns the world and its platform through one OffscreenWorld. References taken from world() or
// Find() end with it, so they must be fetched again after another Open.
class GlRendererTest : public ::testing::Test {
 protected:
  void Open(int width = 540, int height = 960) {
    // The old world and platform go first. Assigning the new one directly would have both alive at
    // once while the second is being opened.
    offscreen_.reset();
    offscreen_ = std::make_unique<OffscreenWorld>("render", width, height);
    ASSERT_TRUE(offscreen_->ok()) << offscreen_->error();
    ASSERT_TRUE(world().LoadScene("RenderTest"));
    offscreen_->Frames(1);
    ASSERT_EQ(world().activeScene().name, "RenderTest") << world().lastSceneError();
  }
  void SetUp() override { Open(); }

  World& world() { return offscreen_->world(); }
  template <class T>
  T& Find(const char* object) {
    Object* found = world().FindObject(object);
    EXPECT_NE(found, nullptr) << object;
    return *found->GetComponent<T>();
  }
  Image Capture() { return offscreen_->Capture(); }
  // Where a world point lands on the screen.
  Vec2 OnScreen(Vec3 point) {
    const Vec3 p = Camera::main(world())->WorldToScreenPoint(point);
    return {p.x, p.y};
  }

  std::unique_ptr<OffscreenWorld> offscreen_;
};

TEST_F(GlRendererTest, TheFlameLightsItsRegionWhilePlayingAndTheRegionDimsAfterItStops) {
  ParticleEffect& flame = Find<ParticleEffect>("Flame");
  const Rect region = test_support::Around(OnScreen(flame.node().position() + Vec3{0, 0.3f, 0}), 25);
  // The flame's region is measured before it plays, and both later readings are compared with this
  // value rather than with a fixed brightness.
  const float unlit = MeanLuminance(Capture(), region);

  flame.Play();
  offscreen_->Frames(30);
  const float burning = MeanLuminance(Capture(), region);
  EXPECT_GT(burning, unlit + 0.15f) << "unlit " << unlit << ", burning " << burning;
  EXPECT_GT(offscreen_->platform().renderer().lastFrame().particles, 0);

  flame.Stop();
  // Particles already in the air may outlive Stop, so the region gets 60 frames to return to its
  // unlit brightness.
  offscreen_->Frames(60);
  EXPECT_NEAR(MeanLuminance(Capture(), region), unlit, 0.02f);
}

TEST_F(GlRendererTest, ALabelsPixelsAppearInsideItsRectangleAndNowhereElse) {
  UiLabel& title = Find<UiLabel>("Title");
  const Rect rect = title.ScreenRect();
  // All three channels must be high, so a strongly coloured surface does not count as text.
  const auto bright = [](Color c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; };
  // The same band of dark sky, beside the label.
  const Rect beside{{rect.min.x, rect.min.y - rect.size().y}, {rect.max.x, rect.min.y}};

  const Image shown = Capture();
  EXPECT_GT(Fraction(shown, rect, bright), 0.05f);
  EXPECT_EQ(Fraction(shown, beside, bright), 0.0f);

  // With the text gone the same rectangle must hold no bright pixel, which shows that the ones
  // counted before came from the label.
  title.SetText("");
  EXPECT_EQ(Fraction(Capture(), rect, bright), 0.0f);
}

TEST_F(GlRendererTest, AnImagesFillAmountSetsTheColouredWidthAtEveryWindowSize) {
  const struct {
    int width, height;
    float fill;
  } cases[] = {{540, 960, 0.25f}, {540, 960, 0.5f}, {540, 960, 1.0f}, {270, 480, 0.5f}, {720, 960, 0.75f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", fill " + std::to_string(c.fill));
    // Each case builds a new world at its own window size, so the bar has to be looked up again
    // below.
    Open(c.width, c.height);
    UiImage& bar = Find<UiImage>("Bar");
    bar.SetFillAmount(c.fill);
    const Image frame = Capture();
    const Rect rect = bar.ScreenRect();
    // The reference layout is 800 pixels wide, scaled to fit the window.
    const float scale = std::min(c.width / 1080.0f, c.height / 1920.0f);
    EXPECT_NEAR(rect.size().x, 800.0f * scale, 0.5f);
    int green = 0;
    const int row = static_cast<int>(rect.center().y);
    // The whole row is scanned, not just the bar's rectangle, so green that spills past the bar is
    // counted too. The tolerance of two pixels leaves room for the edges.
    for (int x = 0; x < frame.width; ++x) {
      const Color p = PixelAt(frame, x, row);
      if (p.g > 0.7f && p.r < 0.3f) ++green;
    }
    EXPECT_NEAR(green, rect.size().x * c.fill, 2.0f);
  }
}

TEST_F(GlRendererTest, TheFadeCoversTheWholeScreenAtFullAlpha) {
  UiImage& fade = Find<UiImage>("Fade");
  const auto black = [](Color c) { return c.r < 0.01f && c.g < 0.01f && c.b < 0.01f; };
  const Rect screen{{0, 0}, world().screenSize()};
  // Shows that the frame is not mostly black to begin with, without which the full cover below
  // would prove little.
  EXPECT_LT(Fraction(Capture(), screen, black), 0.5f);

  fade.SetColor({0, 0, 0, 1});
  Find<ParticleEffect>("Flame").Play();
  offscreen_->Frames(10);
  EXPECT_EQ(Fraction(Capture(), screen, black), 1.0f) << "over the scene, its flame and the labels";

  fade.SetColor({0, 0, 0, 0.5f});
  const float half = MeanLuminance(Capture(), screen);
  fade.SetColor({0, 0, 0, 0});
  // Black at half alpha keeps half of what lies under it: if the clear frame averages 0.3, the
  // faded one must average about 0.15.
  EXPECT_NEAR(half, MeanLuminance(Capture(), screen) * 0.5f, 0.02f);
}

TEST_F(GlRendererTest, TheLightShadesSurfacesAndBlobShadowsDarkenTheGroundUnderObjects) {
  const Vec3 ball = Find<MeshRenderer>("Ball").node().position();
  // The ball's height is replaced by 0 to get the spot on the ground straight below it, where its
  // blob shadow falls.
  const Vec2 underBall = OnScreen({ball.x, 0, ball.z});
  const Vec2 openGround = OnScreen({0.8f, 0, -3});
  const Image lit = Capture();
  EXPECT_LT(MeanLuminance(lit, test_support::Around(underBall, 3)),
            MeanLuminance(lit, test_support::Around(openGround, 3)) - 0.05f);

  // The top of the crate faces the sun; with the sun out only the ambient light is left.
  const Vec2 crateTop = OnScreen(Find<MeshRenderer>("Crate").node().position() + Vec3{0.2f, 0.5f, 0});
  Light& sun = Find<Light>("Sun");
  const float withSun = MeanLuminance(lit, test_support::Around(crateTop, 3));
  sun.intensity = 0;
  EXPECT_LT(MeanLuminance(Capture(), test_support::Around(crateTop, 3)), withSun * 0.6f);
  // The sun is already out, so with the shadow gone too both spots have only ambient light. Equal
  // brightness now means that the first difference came from the shadow and not from the ground
  // itself.
  sun.shadowStrength = 0;
  const Image noShadows = Capture();
  EXPECT_NEAR(MeanLuminance(noShadows, test_support::Around(underBall, 3)),
              MeanLuminance(noShadows, test_support::Around(openGround, 3)), 0.02f);
}

TEST_F(GlRendererTest, ATransparentSurfaceShowsWhatLiesBehindIt) {
  MeshRenderer& glass = Find<MeshRenderer>("Glass");
  const Rect middle = test_support::Around(OnScreen(glass.node().position()), 4);
  const float seeThrough = MeanLuminance(Capture(), middle);
  // The glass is made opaque in both its colour's alpha and its material, then hidden, which gives
  // the two extremes that the see-through brightness must lie between.
  glass.SetColor({0.6f, 0.9f, 1.0f, 1.0f});
  glass.material().SetTransparent(false);
  const float solid = MeanLuminance(Capture(), middle);
  glass.object().SetActive(false);
  const float ground = MeanLuminance(Capture(), middle);
  // The extremes must differ clearly, or the margins below would leave no room between them. With
  // solid at 0.8 and ground at 0.3, the glass must fall between 0.32 and 0.78.
  EXPECT_GT(std::fabs(solid - ground), 0.1f);
  EXPECT_GT(seeThrough, std::min(solid, ground) + 0.02f);
  EXPECT_LT(seeThrough, std::max(solid, ground) - 0.02f);
}

TEST_F(GlRendererTest, TheBaseMapOffsetScrollsTheTexture) {
  MeshRenderer& ground = Find<MeshRenderer>("Ground");
  Result<std::shared_ptr<const Texture>> checker = world().assets().Load<Texture>("checker");
  ASSERT_TRUE(checker) << checker.error();
  ground.material().SetTexture(*checker);
  // White leaves the texture's own light and dark squares untinted.
  ground.SetColor({1, 1, 1, 1});
  // Open ground in front of the camera, away from the objects and their shadows.
  const Rect patch{OnScreen({-1.5f, 0, -3.5f}), OnScreen({1.5f, 0, -2.0f})};
  // Besides asking for enough pixels to compare, this makes sure that the projected corners came
  // out in min, max order. The share computed below divides by the number of pixels visited.
  ASSERT_GT(patch.size().x, 20.0f);
  ASSERT_GT(patch.size().y, 10.0f);
  // Gives the share of pixels in the region whose luminance differs by less than 0.04 between the
  // two images, so slight filtering differences still count as equal.
  const auto same = [](const Image& a, const Image& b, const Rect& r) {
    int equal = 0, count = 0;
    test_support::ForEachPixel(a, r, [&](int x, int y, Color p) {
      equal += std::fabs(Luminance(p) - Luminance(PixelAt(b, x, y))) < 0.04f ? 1 : 0;
      ++count;
    });
    return static_cast<float>(equal) / static_cast<float>(count);
  };
  const Image still = Capture();
  ground.material().SetTextureOffset(Material::BASE_MAP, {0.125f, 0});  // one square across
  const Image shifted = Capture();
  ground.material().SetTextureOffset(Material::BASE_MAP, {0.25f, 0});  // the pattern's period
  const Image period = Capture();
  // A shift of one square swaps light and dark, so most pixels change. A shift of two squares lays
  // the pattern back over itself and nearly all must match.
  EXPECT_LT(same(still, shifted, patch), 0.5f);
  EXPECT_GT(same(still, period, patch), 0.95f);
}

// Keeps particles, meshes, text and the overlay changing together so that resources are made and
// dropped many times over. It looks only at error counts and the log, not at the picture.
TEST_F(GlRendererTest, HundredsOfFramesOfAChangingSceneRunWithoutErrors) {
  LogCapture log;
  ParticleEffect& flame = Find<ParticleEffect>("Flame");
  UiLabel& title = Find<UiLabel>("Title");
  UiImage& fade = Find<UiImage>("Fade");
  for (int frame = 0; frame < 300; ++frame) {
    if (frame % 40 == 0) flame.Play();
    if (frame % 40 == 20) flame.Stop();
    // A spark made at frame 0 is destroyed at frame 49, before frame 50 makes the next, so at most
    // one is wanted at a time. Frames 0, 100 and 200 use the explosion and capsule, the others the
    // burst and cone.
    if (frame % 50 == 0) {
      Object& spark = world().CreateObject("Spark");
      spark.node().SetPosition({0, 1, static_cast<float>(frame % 3)});
      ParticleEffect& burst = spark.AddComponent<ParticleEffect>();
      burst.kind = frame % 100 == 0 ? "explosion" : "burst";
      burst.Play();
      MeshRenderer& crumb = spark.AddComponent<MeshRenderer>();
      crumb.SetMesh(MakePrimitiveMesh(frame % 100 == 0 ? "capsule" : "cone"));
    }
    if (frame % 50 == 49) {
      if (Object* spark = world().FindObject("Spark")) spark->Destroy();
    }
    // The text differs in every frame and holds characters of two and three UTF-8 bytes, so the
    // label is laid out anew each time with more than plain ASCII.
    title.SetText("Score " + std::to_string(frame) + " \xE2\x80\xA6 caf\xC3\xA9");
    // The sine swings between -1 and 1, so the alpha stays between 0 and 1.
    fade.SetColor({0, 0, 0, 0.5f + 0.5f * std::sin(static_cast<float>(frame) * 0.1f)});
    offscreen_->Frames(1);
  }
  EXPECT_EQ(offscreen_->platform().renderer().glErrorCount(), 0);
  for (const LogLine& line : log.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

// ---- What is left out of a frame ----

bool Magenta(Color c) { return c.r > 0.9f && c.g < 0.1f && c.b > 0.9f; }

// Adds markers that can be found by colour alone and reads the renderer's counters, so a test can
// compare what was submitted with what is visible.
class GlRendererCullingTest : public GlRendererTest {
 protected:
  // A shape of a colour nothing else in the scene has, so bright that no light dims it.
  MeshRenderer& AddMarker(const char* mesh, Vec3 at, Vec3 scale) {
    Object& object = world().CreateObject("Marker");
    object.node().SetLocalPose(at, Quat::Identity(), scale);
    MeshRenderer& renderer = object.AddComponent<MeshRenderer>();
    renderer.SetMesh(MakePrimitiveMesh(mesh));
    // Red and blue are far above 1, so a light factor of 0.25 still brings them to full, while
    // green stays 0 under any light. That keeps a marker within what Magenta accepts.
    renderer.SetColor({4, 0, 4, 1});
    // A shadow would change pixels outside the marker's own shape.
    renderer.SetCastShadow(false);
    return renderer;
  }
  const GlRenderer::FrameStats& Stats() { return offscreen_->platform().renderer().lastFrame(); }
};

// Each case checks both the mesh count and the pixels. The count catches a mesh drawn for nothing,
// and the pixels catch one left out though it should be seen. The last case guards against culling
// by centre alone: a box one unit wide, scaled by 40 about x = -20.5, reaches from -40.5 to -0.5.
TEST_F(GlRendererCullingTest, AMeshInTheViewIsDrawnAndOneOutsideItIsNot) {
  const struct {
    const char* what;
    Vec3 at, scale;
    float farClip;
    bool drawn;
  } cases[] = {
      {"in front of the camera", {0, 1, 3}, {1, 1, 1}, 1000, true},
      {"far down the view, inside the far plane", {0, 2, 60}, {2, 2, 2}, 1000, true},
      {"the same beyond the far plane", {0, 2, 60}, {2, 2, 2}, 40, false},
      {"behind the camera", {0, 5, -15}, {1, 1, 1}, 1000, false},
      {"far to the left", {-60, 1, 3}, {1, 1, 1}, 1000, false},
      {"high above the view", {0, 40, 3}, {1, 1, 1}, 1000, false},
      {"centred outside the view, reaching into it", {-20.5f, 1, 3}, {40, 0.5f, 0.5f}, 1000, true},
  };
  Camera& camera = *Camera::main(world());
  Capture();
  // Measured once, before any marker exists and with the scene's own far plane. The scene's meshes
  // must therefore stay in view at every farClip in the table, or the counts below would shift.
  const int without = Stats().meshes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camera.farClip = c.farClip;
    MeshRenderer& marker = AddMarker("box", c.at, c.scale);
    const Image frame = Capture();
    EXPECT_EQ(Stats().meshes, without + (c.drawn ? 1 : 0));
    const float shown = Fraction(frame, {{0, 0}, world().screenSize()}, Magenta);
    if (c.drawn) {
      EXPECT_GT(shown, 0.0f);
    } else {
      EXPECT_EQ(shown, 0.0f);
    }
    marker.object().Destroy();
    // Runs a frame after Destroy so that the marker is gone before the next case is counted.
    offscreen_->Frames(1);
  }
}

TEST_F(GlRendererCullingTest, ADistantRoundMeshIsDrawnCoarserWithTheSameOutline) {
  // The same sphere with no coarser stand-ins: always drawn in full.
  auto alwaysFull = std::make_shared<Mesh>(*MakePrimitiveMesh("sphere"));
  // This clears the list on a copy, so the sphere that the markers get from MakePrimitiveMesh
  // keeps its coarser versions.
  alwaysFull->coarser.clear();
  const int fullTriangles = alwaysFull->triangleCount();
  const Rect screen{{0, 0}, world().screenSize()};
  const struct {
    const char* what;
    Vec3 at;
    bool coarser;
  } cases[] = {{"near", {0, 2, 0}, false}, {"far", {0, 3, 45}, true}, {"farther", {0, 3.5f, 80}, true}};
  Capture();
  const int triangles = Stats().triangles;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRenderer& marker = AddMarker("sphere", c.at, {1.5f, 1.5f, 1.5f});
    const Image picked = Capture();
    // Taking off the scene's own triangles, counted before the first marker, leaves those of the
    // marker.
    const int drawn = Stats().triangles - triangles;
    if (c.coarser) {
      EXPECT_LT(drawn, fullTriangles);
    } else {
      EXPECT_EQ(drawn, fullTriangles);
    }
    // The mesh is swapped on the same marker, so position, scale and colour stay equal and only
    // the detail can differ between the two images.
    marker.SetMesh(alwaysFull);
    const Image full = Capture();
    EXPECT_EQ(Stats().triangles - triangles, fullTriangles);
    // The outlines differ by a pixel at most here and there, never in size.
    const float pickedArea = Fraction(picked, screen, Magenta), fullArea = Fraction(full, screen, Magenta);
    ASSERT_GT(fullArea, 0.0f);
    // If the full sphere covers 1000 pixels, the picked one must cover between 950 and 1050. The
    // assertion above keeps this from dividing by zero.
    EXPECT_NEAR(pickedArea / fullArea, 1.0f, 0.05f);
    marker.object().Destroy();
    offscreen_->Frames(1);
  }
}

// ---- Copies of one mesh in one call ----

TEST_F(GlRendererCullingTest, InstancedCopiesDrawTheSamePixelsAsOneCallEachInFewerCalls) {
  // Rows of alike boxes and spheres, one box mirrored, textured copies, and overlapping
  // transparent spheres whose blending depends on their order.
  auto checker = std::make_shared<Texture>();
  checker->width = checker->height = 2;
  checker->rgba = {255, 255, 255, 255, 40, 40, 40, 255, 40, 40, 40, 255, 255, 255, 255, 255};
  // Shared as the asset cache shares a scene's meshes.
  const std::shared_ptr<const Mesh> box = MakePrimitiveMesh("box"), sphere = MakePrimitiveMesh("sphere");
  // Starts from a marker, so the copies cast no shadow, then replaces its mesh and colour. The
  // mesh is passed in so that copies share one object instead of each making its own.
  const auto add = [&](const std::shared_ptr<const Mesh>& mesh, Vec3 at, Vec3 scale, Color color) -> MeshRenderer& {
    MeshRenderer& renderer = AddMarker("box", at, scale);
    renderer.SetMesh(mesh);
    renderer.SetColor(color);
    return renderer;
  };
  // Adds four kinds of six, 24 meshes in all. The negative scale at i == 2 mirrors that box and so
  // reverses the winding of its triangles. The tiles differ in texture offset, and the last
  // spheres sit 0.4 apart in x and 0.3 in z, closer than their width.
  for (int i = 0; i < 6; ++i) {
    const float x = -2.5f + static_cast<float>(i), shade = static_cast<float>(i) * 0.1f;
    add(box, {x, 0.6f, 3}, {0.6f, 0.6f, i == 2 ? -0.6f : 0.6f}, {2 * shade, 0.8f, 0.3f, 1});
    add(sphere, {x, 1.6f, 4}, {0.7f, 0.7f, 0.7f}, {0.9f, shade, 0.2f, 1});
    MeshRenderer& tile = add(box, {x, 2.6f, 5}, {0.8f, 0.8f, 0.8f}, {1, 1, 1, 1});
    tile.material().SetTexture(checker);
    tile.material().SetTextureOffset(Material::BASE_MAP, {0.25f * static_cast<float>(i), 0});
    add(sphere, {x * 0.4f, 1.2f, 2.0f + 0.3f * static_cast<float>(i)}, {1, 1, 1}, {shade, 0.3f, 1.0f - shade, 0.4f});
  }
  GlRenderer& renderer = offscreen_->platform().renderer();
  // Both ways draw the same untouched world, so the switch is the only difference between the two
  // captures.
  renderer.SetInstancing(false);
  const Image single = Capture();
  const GlRenderer::FrameStats singleStats = Stats();
  renderer.SetInstancing(true);
  const Image instanced = Capture();
  const GlRenderer::FrameStats instancedStats = Stats();

  EXPECT_EQ(instancedStats.meshes, singleStats.meshes);
  EXPECT_EQ(instancedStats.triangles, singleStats.triangles);
  // At least 16 calls must be saved. One call for each of the four kinds would save 20 on the 24
  // copies, so there is some room for splits such as the mirrored box.
  EXPECT_LT(instancedStats.drawCalls, singleStats.drawCalls - 15);
  // The loop below indexes both images by the size of the first, so the sizes must match before it
  // runs.
  ASSERT_EQ(instanced.rgba.size(), single.rgba.size());
  std::size_t differing = 0;
  // Steps by four bytes, one RGBA pixel. An exact match is asked for here because both images come
  // from the same renderer, which also means that nothing in the scene may move between the
  // captures.
  for (std::size_t i = 0; i < single.rgba.size(); i += 4) {
    if (!std::equal(&single.rgba[i], &single.rgba[i] + 4, &instanced.rgba[i])) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(renderer.glErrorCount(), 0);
}

}  // namespace
}  // namespace engine
