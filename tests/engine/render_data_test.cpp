/*
 * Checks the data a renderer draws from: built-in meshes, textures, materials, and the components
 * that refer to them. Assets are loaded by name through the world's asset store, and component
 * fields are set from JSON by the same reading calls throughout, so both the parsed values and the
 * error texts are covered. A recurring concern is sharing: renderers with equal data use one
 * material until one of them asks for its own, and changes must then stay with that renderer. No
 * frame is run here, so the particle test looks at play state and fields, not at particles.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/png.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_primitives.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_effect.h"
#include "engine/render/texture.h"
#include "engine/scene_file.h"
#include "engine/world.h"
#include "tests/engine/field_reading.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using test_support::ReadField;

// Gives each test its own World over a temporary folder whose assets subfolder starts without
// files; tests write the files they need into it.
class RenderDataTest : public ::testing::Test {
 protected:
  RenderDataTest()
      : root_(fs::temp_directory_path() / ("ember-render-" + std::to_string(::getpid()))), world_(Settings()) {}
  ~RenderDataTest() override { fs::remove_all(root_); }

  // Runs while world_ is being constructed, so it may use root_ but nothing of the world. It
  // creates the asset folders before the World is given their path.
  WorldSettings Settings() {
    fs::create_directories(root_ / "assets" / "textures");
    WorldSettings settings;
    settings.assetsDir = root_ / "assets";
    settings.dataDir = root_ / "data";
    return settings;
  }

  // Makes an object with a renderer and feeds it the fields one at a time. ReadField returns an
  // empty string on success, so a refused field fails the test with its name. The world owns the
  // renderer; the reference lasts as long as its object.
  MeshRenderer& Renderer(const nlohmann::json& fields = nlohmann::json::object()) {
    MeshRenderer& renderer = world_.CreateObject("shape").AddComponent<MeshRenderer>();
    for (const auto& [name, value] : fields.items()) {
      EXPECT_EQ(ReadField(renderer, name.c_str(), value, world_.assets()), "") << name;
    }
    return renderer;
  }

  // Must stay declared before world_: members are built in this order, and Settings() reads root_
  // to build the world.
  fs::path root_;
  World world_;
};

// ---- Meshes ----

TEST(PrimitiveMesh, EveryPrimitiveIsWellFormedOutwardFacingAndOfItsSize) {
  // Expected bounds and volumes for shapes one unit wide. The capsule is a cylinder of height 1
  // between two half spheres, about 0.785 + 0.524 = 1.309; the cone is a third of its cylinder,
  // about 0.262.
  const struct {
    const char* name;
    Vec3 min, max;
    float volume;  // of the closed shape; 0 for the open plane
    bool round;    // has coarser stand-ins
  } cases[] = {
      {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f, false},
      {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 4.0f / 3.0f * PI * 0.125f, true},
      {"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, PI * 0.25f * 2.0f, true},
      {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, PI * 0.25f + 4.0f / 3.0f * PI * 0.125f, true},
      {"plane", {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, 0.0f, false},
      {"cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, PI * 0.25f / 3.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<const Mesh> mesh = MakePrimitiveMesh(c.name);
    ASSERT_NE(mesh, nullptr);
    // The mesh and each coarser stand-in: the same shape and size, fewer triangles each.
    std::vector<const Mesh*> levels{mesh.get()};
    for (const MeshDetail& detail : mesh->coarser) levels.push_back(detail.mesh.get());
    EXPECT_EQ(levels.size() > 1, c.round);
    for (std::size_t level = 0; level < levels.size(); ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      const Mesh& shape = *levels[level];
      if (level > 0) {
        EXPECT_LT(shape.triangleCount(), levels[level - 1]->triangleCount());
        EXPECT_TRUE(shape.coarser.empty());
        // Level n is coarser[n - 1], so the first pair to compare is at level 2: coarser[1]
        // against coarser[0]. The pixel limits must fall from one to the next, so that the coarser
        // mesh takes over at a smaller size on screen.
        if (level > 1) {
          EXPECT_LT(mesh->coarser[level - 1].belowPixels, mesh->coarser[level - 2].belowPixels);
        }
      }
      EXPECT_EQ(shape.name, c.name);
      ASSERT_FALSE(shape.positions.empty());
      ASSERT_EQ(shape.normals.size(), shape.positions.size());
      ASSERT_EQ(shape.uvs.size(), shape.positions.size());
      ASSERT_EQ(shape.indices.size() % 3, 0u);
      ASSERT_GT(shape.triangleCount(), 0);

      // Starts inside out, so the first vertex sets both corners.
      Vec3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
      for (std::size_t i = 0; i < shape.positions.size(); ++i) {
        const Vec3 p = shape.positions[i];
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        EXPECT_NEAR(shape.normals[i].Length(), 1.0f, 1e-5f);
        EXPECT_GE(shape.uvs[i].x, -1e-6f);
        EXPECT_LE(shape.uvs[i].x, 1.0f + 1e-6f);
        EXPECT_GE(shape.uvs[i].y, -1e-6f);
        EXPECT_LE(shape.uvs[i].y, 1.0f + 1e-6f);
      }
      // The six differences between measured and expected bounds. The coarse levels have to meet
      // them as well, so swapping levels does not change an object's extent.
      for (float axis : {low.x - c.min.x, low.y - c.min.y, low.z - c.min.z, high.x - c.max.x, high.y - c.max.y,
                         high.z - c.max.z}) {
        EXPECT_NEAR(axis, 0.0f, 1e-5f);
      }

      double volume = 0.0;
      int inward = 0;
      for (std::size_t t = 0; t < shape.indices.size(); t += 3) {
        const std::uint32_t ia = shape.indices[t], ib = shape.indices[t + 1], ic = shape.indices[t + 2];
        // Stops the test before an index past the end is used to read a position.
        ASSERT_LT(std::max({ia, ib, ic}), shape.positions.size());
        const Vec3 a = shape.positions[ia], b = shape.positions[ib], c3 = shape.positions[ic];
        const Vec3 facing = Cross(b - a, c3 - a);
        ASSERT_GT(facing.Length(), 1e-9f) << "triangle " << t / 3 << " has no area";
        // The cross product follows the index order and the summed vertex normals point outward,
        // so a product of zero or less means the triangle is wound the wrong way. Swapping two of
        // its indices would flip the sign.
        if (Dot(facing, shape.normals[ia] + shape.normals[ib] + shape.normals[ic]) <= 0.0f) ++inward;
        // Signed volume of the tetrahedron between the origin and this triangle. Over a closed
        // surface the parts outside the shape cancel, leaving the enclosed volume. The plane lies
        // at y = 0, through the origin, so its triangles add nothing.
        volume += Dot(a, Cross(b, c3)) / 6.0;
      }
      EXPECT_EQ(inward, 0) << "triangles must wind clockwise seen from outside";
      // A closed, outward-wound surface encloses its volume (round ones a little less: flat
      // facets, and the coarse stand-ins' cut off more).
      const double tolerance = level == 0 ? 0.03 : 0.25;
      EXPECT_NEAR(volume, c.volume, tolerance * c.volume + 1e-6);
    }
  }
}

TEST_F(RenderDataTest, MeshAssetsAreThePrimitivesByName) {
  Result<std::shared_ptr<const Mesh>> box = world_.assets().Load<Mesh>("box");
  ASSERT_TRUE(box) << box.error();
  // Six faces of two triangles.
  EXPECT_EQ((*box)->triangleCount(), 12);
  // Compares pointers, not contents: a second load must return the same mesh object.
  EXPECT_EQ(*world_.assets().Load<Mesh>("box"), *box) << "loaded once per world";

  Result<std::shared_ptr<const Mesh>> pyramid = world_.assets().Load<Mesh>("pyramid");
  EXPECT_FALSE(pyramid);
  const std::string& error = pyramid.error();
  // The message has to repeat the bad name and list the valid ones, so a typing mistake in a scene
  // can be put right from the log.
  for (const char* said : {"\"pyramid\"", "box", "sphere", "cylinder", "capsule", "plane", "cone"}) {
    EXPECT_NE(error.find(said), std::string::npos) << error;
  }
}

// ---- Textures ----

TEST_F(RenderDataTest, TexturesComeFromPngFilesOrAreMadeInCode) {
  // One opaque red pixel and one blue pixel with alpha 128. The partial alpha shows that the round
  // trip through the file keeps the alpha channel and leaves the colour unscaled by it.
  Image image{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  const Result<void> written = WritePngFile(root_ / "assets" / "textures" / "two.png", image);
  ASSERT_TRUE(written) << written.error();
  Result<std::shared_ptr<const Texture>> loaded = world_.assets().Load<Texture>("textures/two.png");
  ASSERT_TRUE(loaded) << loaded.error();
  const std::shared_ptr<const Texture>& file = *loaded;
  EXPECT_EQ(file->width, 2);
  EXPECT_EQ(file->height, 1);
  EXPECT_EQ(file->rgba, image.rgba);

  Result<std::shared_ptr<const Texture>> made = world_.assets().Load<Texture>("checker");
  ASSERT_TRUE(made) << made.error();
  const std::shared_ptr<const Texture>& checker = *made;
  ASSERT_EQ(checker->rgba.size(), static_cast<std::size_t>(checker->width * checker->height * 4));
  // Neighbouring squares differ; the same square does not.
  const auto level = [&](int x, int y) { return checker->rgba[static_cast<std::size_t>((y * checker->width + x) * 4)]; };
  // A step of one eighth of the width lands in a square of the other shade; the same step down as
  // well lands on the diagonal, back in the first shade. The lambda reads just the red byte of the
  // pixel.
  EXPECT_NE(level(0, 0), level(checker->width / 8, 0));
  EXPECT_EQ(level(0, 0), level(checker->width / 8, checker->height / 8));
  ASSERT_TRUE(world_.assets().Load<Texture>("white"));
}

TEST_F(RenderDataTest, BadTextureNamesSayWhatIsWrong) {
  const struct {
    const char* name;
    std::vector<const char*> said;
  } cases[] = {
      {"textures/missing.png", {"textures/missing.png", "cannot read"}},
      {"/etc/passwd", {"/etc/passwd", "not a path inside the assets folder", "checker"}},
  };
  // The first name is a relative path with no file behind it. The second is absolute and is
  // refused as a path; its message also names the built-in textures.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::shared_ptr<const Texture>> texture = world_.assets().Load<Texture>(c.name);
    EXPECT_FALSE(texture);
    for (const char* text : c.said) EXPECT_NE(texture.error().find(text), std::string::npos) << texture.error();
  }
}

// ---- Materials ----

TEST(Material, TextureOffsetsAreKeptPerProperty) {
  Material material;
  EXPECT_EQ(material.textureOffset(Material::BASE_MAP), (Vec2{0, 0}));
  material.SetTextureOffset("_BaseMap", {0.25f, 0.5f});
  material.SetTextureOffset("_DetailMap", {1, 2});
  // Setting an offset again replaces it: x ends at 0.75, not at the sum 1.0. The entry for the
  // other property is left alone, and a property never set reads as zero.
  material.SetTextureOffset("_BaseMap", {0.75f, 0.5f});
  EXPECT_EQ(material.textureOffset("_BaseMap"), (Vec2{0.75f, 0.5f}));
  EXPECT_EQ(material.textureOffset("_DetailMap"), (Vec2{1, 2}));
  EXPECT_EQ(material.textureOffset("_Other"), (Vec2{0, 0}));
}

TEST_F(RenderDataTest, RendererFieldsMakeItsMeshAndMaterial) {
  MeshRenderer& renderer = Renderer({{"mesh", "capsule"},
                                     {"color", {1, 0, 0, 0.5}},
                                     {"texture", "checker"},
                                     {"transparent", true},
                                     {"castShadow", false}});
  ASSERT_NE(renderer.mesh(), nullptr);
  EXPECT_EQ(renderer.mesh()->name, "capsule");
  EXPECT_FALSE(renderer.castShadow());
  const Material& shared = renderer.sharedMaterial();
  EXPECT_EQ(shared.color(), (Color{1, 0, 0, 0.5f}));
  ASSERT_NE(shared.texture(), nullptr);
  EXPECT_EQ(shared.texture()->name, "checker");
  EXPECT_TRUE(shared.transparent());

  // A refused value comes back as a message from ReadField, not as an exception.
  EXPECT_NE(ReadField(renderer, "mesh", "pyramid", world_.assets()).find("not a built-in mesh"), std::string::npos);
  // With no fields given, a renderer casts shadows and is white.
  EXPECT_TRUE(Renderer().castShadow());
  EXPECT_EQ(Renderer().color(), Color::White());
}

// A scene read ahead (nothing made) says how each texture will be drawn, so the renderer
// readies only those draws.
TEST_F(RenderDataTest, AReadAheadSceneNotesHowEachTextureIsDrawn) {
  fs::create_directories(root_ / "assets" / "scenes");
  const fs::path file = root_ / "assets" / "scenes" / "Ahead.json";
  std::ofstream(file) << R"({"objects": [
    {"name": "crate", "components": [{"type": "MeshRenderer", "fields": {"mesh": "box", "texture": "checker"}}]},
    {"name": "glass", "components": [{"type": "MeshRenderer",
                                      "fields": {"mesh": "box", "texture": "white", "color": [1, 1, 1, 0.5]}}]},
    {"name": "badge", "components": [{"type": "UiImage", "fields": {"sprite": "checker"}}]},
    {"name": "plain", "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere"}}]}
  ]})";
  ASSERT_TRUE(LoadSceneAssets(world_.assets(), file, nullptr));
  // Uses are recorded per texture object. Loading the name again returns the texture the scene
  // already loaded, so its address finds the record.
  const auto uses = [&](const char* name) { return world_.assets().UsesOf(world_.assets().Load<Texture>(name)->get()); };
  // The crate draws the checker on a surface and the badge draws it as a picture, so both flags
  // are set together.
  EXPECT_EQ(uses("checker"), TEXTURE_ON_SURFACE | TEXTURE_AS_PICTURE);
  // The glass has no "transparent" field; its colour's alpha of 0.5 is enough to count as
  // transparent.
  EXPECT_EQ(uses("white"), TEXTURE_ON_TRANSPARENT_SURFACE);
}

TEST_F(RenderDataTest, RenderersMadeFromTheSameDataShareOneMaterial) {
  MeshRenderer& a = Renderer({{"mesh", "box"}, {"color", "#ff8000"}});
  MeshRenderer& b = Renderer({{"mesh", "sphere"}, {"color", "#ff8000"}});
  MeshRenderer& other = Renderer({{"color", "#00ff00"}});
  // The meshes differ but the material data is equal, and the mesh is no part of what decides
  // sharing. Addresses are compared, since equal copies would not prove it.
  EXPECT_EQ(&a.sharedMaterial(), &b.sharedMaterial());
  EXPECT_NE(&a.sharedMaterial(), &other.sharedMaterial());
  EXPECT_FALSE(a.hasOwnMaterial());
  EXPECT_EQ(&a.renderedMaterial(), &a.sharedMaterial());
}

TEST_F(RenderDataTest, ChangingOneRenderersMaterialNeverTouchesAnother) {
  MeshRenderer& a = Renderer({{"color", "#ff8000"}, {"texture", "checker"}});
  MeshRenderer& b = Renderer({{"color", "#ff8000"}, {"texture", "checker"}});
  const Color orange = a.color();

  // The first call to material() gives this renderer a private copy of the shared material, with
  // its colour and texture. Code that just wants to look should use sharedMaterial() or
  // renderedMaterial(), which leave the sharing in place.
  Material& own = a.material();
  EXPECT_TRUE(a.hasOwnMaterial());
  EXPECT_EQ(&a.material(), &own) << "copied once, on first use";
  EXPECT_EQ(own.color(), orange);
  EXPECT_EQ(own.texture(), a.sharedMaterial().texture());
  own.SetTextureOffset(Material::BASE_MAP, {0.5f, 0});
  a.SetColor(Color::Red());

  EXPECT_EQ(a.color(), Color::Red());
  // SetColor worked on the copy made above and did not create another.
  EXPECT_EQ(&a.renderedMaterial(), &own);
  EXPECT_EQ(a.sharedMaterial().color(), orange);
  EXPECT_EQ(b.color(), orange);
  // Read before b.material() is called, so this still looks at the shared material; the next line
  // makes b's copy and checks that it too starts without a's offset.
  EXPECT_EQ(b.renderedMaterial().textureOffset(Material::BASE_MAP), (Vec2{0, 0}));
  EXPECT_EQ(b.material().textureOffset(Material::BASE_MAP), (Vec2{0, 0}));
  b.material().SetColor(Color::Green());
  EXPECT_EQ(a.color(), Color::Red());
}

TEST_F(RenderDataTest, ColourAnimationDrivesOnlyThisRenderersColour) {
  MeshRenderer& animated = Renderer({{"color", "#336699"}});
  MeshRenderer& still = Renderer({{"color", "#336699"}});
  // Colour animation reaches the renderer through this interface, so the test takes the same way
  // in.
  ColorTarget* target = dynamic_cast<ColorTarget*>(&animated);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->animatedColor(), still.color());
  target->SetAnimatedColor({1, 1, 1, 0.25f});
  EXPECT_EQ(animated.color(), (Color{1, 1, 1, 0.25f}));
  EXPECT_NE(still.color(), animated.color());
  // The animated colour belongs to the renderer that shows it; the shared material keeps the
  // colour from the data, or `still` would change too.
  EXPECT_EQ(still.sharedMaterial().color(), animated.sharedMaterial().color());
}

// ---- Particle effects ----

TEST_F(RenderDataTest, ParticleEffectPlaysStopsAndFollowsItsObject) {
  ParticleEffect& effect = world_.CreateObject("flame").AddComponent<ParticleEffect>();
  EXPECT_TRUE(effect.isPlaying()) << "plays on creation by default";
  EXPECT_EQ(effect.playCount(), 1u);
  effect.Stop();
  EXPECT_FALSE(effect.isPlaying());
  effect.Play();
  // Playing an effect that already plays still counts. One play on creation and two here make 3,
  // and Stop takes nothing off.
  effect.Play();
  EXPECT_TRUE(effect.isPlaying());
  EXPECT_EQ(effect.playCount(), 3u);
  effect.object().SetActive(false);
  EXPECT_FALSE(effect.isPlaying());

  ParticleEffect& quiet = world_.CreateObject("smoke").AddComponent<ParticleEffect>();
  // The component began playing when it was added, before playOnCreation could be read as false,
  // so it has to be stopped by hand.
  quiet.Stop();
  const nlohmann::json fields{
      {"kind", "explosion"}, {"color", "#ffcc00"}, {"rate", 40}, {"lifetime", 0.5}, {"playOnCreation", false}};
  for (const auto& [name, value] : fields.items()) {
    EXPECT_EQ(ReadField(quiet, name.c_str(), value, world_.assets()), "") << name;
  }
  EXPECT_EQ(quiet.kind, "explosion");
  EXPECT_FLOAT_EQ(quiet.rate, 40.0f);
  EXPECT_FLOAT_EQ(quiet.lifetime, 0.5f);
  EXPECT_FALSE(quiet.playOnCreation);
  // Switching a component back on would start an effect that plays on creation; with
  // playOnCreation false it must stay silent.
  quiet.SetEnabled(false);
  quiet.SetEnabled(true);
  EXPECT_FALSE(quiet.isPlaying());
}

}  // namespace
}  // namespace engine
