/*
 * Lets a scrolling component run for a known time and checks the texture offset its renderer draws
 * with. The offset is speed times elapsed time and goes to a material that belongs to that
 * renderer alone, so others sharing the material stay still. A renderer set in the scene takes
 * precedence over one on the same object.
 */
#include "gameplay/texture_animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"
#include "registered_fields.h"

namespace {

using engine::Material;
using engine::MeshRenderer;
using engine::Vec2;

TEST(TextureAnimation, PublishesItsSceneDataFields) {
  EXPECT_EQ(gameplay_testing::RegisteredFields("TextureAnimation"),
            (std::vector<std::string>{"_renderer", "animationSpeed"}));
}

TEST(TextureAnimation, HalfAVerticalUnitPerSecondShiftsTheBaseMapByHalfItsHeightEachSecond) {
  spine_testing::SpineWorld world;
  engine::Object& belt = world->CreateObject("Belt");
  MeshRenderer& renderer = belt.AddComponent<MeshRenderer>();
  engine::Object& twin = world->CreateObject("Twin");
  MeshRenderer& other = twin.AddComponent<MeshRenderer>();
  // No renderer is assigned, so the component has to find the one on its own object.
  belt.AddComponent<TextureAnimation>().animationSpeed = {0, 0.5f};

  // Sixteen frames of 0.0625 s make exactly one second, and 0.5 per second then gives an offset of
  // 0.5. The frame length is a power of two, so the sum carries no rounding error.
  world.Frames(16, 0.0625f);
  Vec2 offset = renderer.renderedMaterial().textureOffset(Material::BASE_MAP);
  EXPECT_NEAR(offset.x, 0, 1e-6f);
  EXPECT_NEAR(offset.y, 0.5f, 1e-5f);
  world.Frames(16, 0.0625f);
  EXPECT_NEAR(renderer.renderedMaterial().textureOffset(Material::BASE_MAP).y, 1.0f, 1e-5f) << "grows without bound";
  EXPECT_TRUE(renderer.hasOwnMaterial());
  // The shared material must stay at zero, because the twin draws with it.
  EXPECT_EQ(renderer.sharedMaterial().textureOffset(Material::BASE_MAP), (Vec2{0, 0}));
  EXPECT_EQ(other.renderedMaterial().textureOffset(Material::BASE_MAP), (Vec2{0, 0}))
      << "a renderer sharing the material does not scroll";
}

TEST(TextureAnimation, SceneRendererIsKeptAndNoRendererMeansNothingHappens) {
  spine_testing::SpineWorld world;
  engine::Object& screen = world->CreateObject("Screen");
  MeshRenderer& screenRenderer = screen.AddComponent<MeshRenderer>();
  // Made inactive so the scene's renderer is set before creation.
  engine::Object& projector = world->CreateObject("Projector");
  MeshRenderer& own = projector.AddComponent<MeshRenderer>();
  projector.SetActive(false);
  TextureAnimation& scroller = projector.AddComponent<TextureAnimation>();
  scroller._renderer = engine::Ref<MeshRenderer>(&screenRenderer);
  scroller.animationSpeed = {1, 0};
  projector.SetActive(true);
  // This object has no renderer at all; the frames below must simply run through with it in the
  // world.
  world->CreateObject("Bare").AddComponent<TextureAnimation>().animationSpeed = {1, 1};

  world.Frames(8, 0.0625f);
  // Eight frames are half a second, which at speed 1 gives 0.5.
  EXPECT_NEAR(screenRenderer.renderedMaterial().textureOffset(Material::BASE_MAP).x, 0.5f, 1e-5f);
  // The renderer beside the component was never given its own material, so the assigned one was
  // used instead.
  EXPECT_FALSE(own.hasOwnMaterial());
}

}  // namespace
