// Copies of a template share the data that does not change after load and keep what they may
// change to themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/object.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_effect.h"
#include "engine/world.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

// Writes a small assets folder of its own, loads one template from it and gives the tests copies
// to compare. Sharing is checked by address, independence by changing one copy and reading the
// others.
class TemplateSharingTest : public ::testing::Test {
 protected:
  TemplateSharingTest() {
    const std::filesystem::path assets = folder_.path() / "assets";
    std::filesystem::create_directories(assets / "templates");
    std::filesystem::create_directories(assets / "animators");
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // complete file is on disk before the world below loads the template that names it.
    std::ofstream(assets / "animators" / "Door.json") << R"({
      "parameters": [{"name": "Heat", "type": "float", "default": 1.0}],
      "clips": {"Swing": {"tracks": [
        {"path": "Lid", "property": "rotation.x", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}]}},
      "defaultState": "Open",
      "states": [{"name": "Open", "clip": "Swing"}]
    })";
    // The tests check against these values: rate 5, the clip "tone:pop" and, from the controller
    // above, Heat at 1.0. The lid has no position, so it starts at zero.
    std::ofstream(assets / "templates" / "Stove.json") << R"({"objects": [
      {"id": 1, "name": "Stove", "components": [
        {"type": "MeshRenderer", "fields": {"mesh": "box", "color": [0.5, 0.25, 0, 1]}},
        {"type": "Animator", "fields": {"controller": "Door"}},
        {"type": "AudioSource", "fields": {"clip": "tone:pop", "playOnCreation": false}},
        {"type": "ParticleEffect", "fields": {"kind": "flame", "rate": 5, "playOnCreation": false}}]},
      {"name": "Lid", "parent": 1}
    ]})";
    WorldSettings settings;
    settings.assetsDir = assets;
    settings.dataDir = folder_.path() / "data";
    world_.emplace(settings);
    // A constructor cannot use ASSERT macros, so a failed load is not reported here; each test
    // first checks stove_ for null.
    stove_ = world_->LoadTemplate("Stove");
  }

  template <class A>
  std::shared_ptr<const A> Loaded(std::string_view name) {
    // ASSERT macros work only in functions returning void. A failed load is therefore recorded
    // with EXPECT and returned as null.
    Result<std::shared_ptr<const A>> asset = world_->assets().Load<A>(name);
    EXPECT_TRUE(asset) << asset.error();
    return asset ? *asset : nullptr;
  }

  Object& Copy() {
    Object* copy = world_->Instantiate(*stove_);
    EXPECT_NE(copy, nullptr);
    return *copy;
  }

  // Members are destroyed in reverse order: the template goes first, then the world, and the
  // folder last, once nothing above it still uses its files.
  test_support::TempFolder folder_{"ember-template-sharing"};
  // Optional because the world can be built only after the constructor body has written the assets
  // and filled in the settings.
  std::optional<World> world_;
  std::shared_ptr<const Template> stove_;
};

TEST_F(TemplateSharingTest, CopiesPointAtTheTemplatesLoadedData) {
  ASSERT_NE(stove_, nullptr);
  Object& a = Copy();
  Object& b = Copy();
  auto* meshA = a.GetComponent<MeshRenderer>();
  auto* meshB = b.GetComponent<MeshRenderer>();
  auto* animatorA = a.GetComponent<Animator>();
  auto* animatorB = b.GetComponent<Animator>();
  ASSERT_TRUE(meshA && meshB && animatorA && animatorB);

  // One mesh, one material, one controller (with its clips and curves), one clip: the ones
  // the world's asset cache holds, which the template was read with.
  ASSERT_NE(meshA->mesh(), nullptr);
  // Two null pointers would also compare equal, hence the null check before this line.
  EXPECT_EQ(meshA->mesh().get(), meshB->mesh().get());
  EXPECT_EQ(&meshA->sharedMaterial(), &meshB->sharedMaterial());
  // Loading by name again must yield the very object the copy holds, which shows that it came from
  // the cache.
  EXPECT_EQ(animatorA->controller().get(), Loaded<AnimatorController>("Door").get());
  EXPECT_EQ(animatorA->controller().get(), animatorB->controller().get());
  EXPECT_EQ(a.GetComponent<AudioSource>()->clip().get(), Loaded<AudioClip>("tone:pop").get());
  EXPECT_EQ(a.GetComponent<AudioSource>()->clip().get(), b.GetComponent<AudioSource>()->clip().get());
}

TEST_F(TemplateSharingTest, ChangesToACopyReachNeitherTheTemplateNorAnotherCopy) {
  ASSERT_NE(stove_, nullptr);
  Object& a = Copy();
  Object& b = Copy();
  auto* meshA = a.GetComponent<MeshRenderer>();
  // Kept by value before the change, so it still holds the original colour when the other copies
  // are compared with it.
  const Color templateColor = meshA->color();
  meshA->SetColor(Color{0, 1, 0, 1});
  a.GetComponent<Animator>()->SetFloat("Heat", 7.0f);
  a.GetComponent<ParticleEffect>()->rate = 99.0f;
  a.GetComponent<AudioSource>()->SetClip(Loaded<AudioClip>("tone:win"));
  a.FindChild("Lid")->node().SetLocalPosition({0, 3, 0});
  Object& c = Copy();  // made after the changes: what the template holds now

  // The two copies test different things: b existed before the changes and shows that copies are
  // independent, while c was made afterwards and shows that the template itself stayed as loaded.
  for (Object* other : {&b, &c}) {
    EXPECT_EQ(other->GetComponent<MeshRenderer>()->color(), templateColor);
    EXPECT_FALSE(other->GetComponent<MeshRenderer>()->hasOwnMaterial());
    EXPECT_EQ(other->GetComponent<Animator>()->GetFloat("Heat"), 1.0f);
    EXPECT_EQ(other->GetComponent<ParticleEffect>()->rate, 5.0f);
    EXPECT_EQ(other->GetComponent<AudioSource>()->clip().get(), Loaded<AudioClip>("tone:pop").get());
    EXPECT_EQ(other->FindChild("Lid")->node().localPosition(), (Vec3{0, 0, 0}));
  }
  EXPECT_EQ(meshA->color(), (Color{0, 1, 0, 1}));
  // After SetColor, a's material must be a different object from the shared one that b still
  // refers to.
  EXPECT_NE(&meshA->material(), &b.GetComponent<MeshRenderer>()->sharedMaterial());
}

}  // namespace
}  // namespace engine
