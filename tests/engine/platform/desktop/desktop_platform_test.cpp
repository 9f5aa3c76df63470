/*
 * Opens DesktopPlatform on a real World and checks what opening, refusal, closing and a missing
 * sound card leave behind in that world. SDL picks its drivers from environment variables, so they
 * are set before Open is called. The temporary data folder is declared ahead of the world's block,
 * so the world is gone before its folder is.
 */
#include "engine/platform/desktop/desktop_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/audio_system.h"
#include "engine/audio/silent_audio_device.h"
#include "engine/log.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/platform/desktop/sdl_audio_device.h"
#include "tests/engine/platform/offscreen_world.h"
#include "tests/engine/platform/pixels.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

using test_support::OffscreenWorld;

TEST(DesktopPlatform, OpensOffscreenWithTheDrawableAsTheScreenAndLeavesTheWorldAsItWas) {
  auto offscreen = std::make_unique<OffscreenWorld>("render", 300, 400);
  ASSERT_TRUE(offscreen->ok()) << offscreen->error();
  World& world = offscreen->world();
  DesktopPlatform& platform = offscreen->platform();
  EXPECT_EQ(platform.videoDriver(), "offscreen");
  EXPECT_EQ(world.screenSize(), (Vec2{300, 400}));
  EXPECT_TRUE(platform.renderer().hasFont());

  // Without a scene, the frame is black.
  const Image frame = platform.StepAndCapture(OffscreenWorld::FRAME);
  ASSERT_EQ(frame.width, 300);
  ASSERT_EQ(frame.height, 400);
  // The mean is compared with exactly zero, so one lit pixel anywhere in the frame fails the test.
  EXPECT_EQ(test_support::MeanLuminance(frame, {{0, 0}, {300, 400}}), 0.0f);
}

TEST(DesktopPlatform, TheOffscreenDriverIsRefusedUnlessAllowed) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WorldSettings settings;
  settings.assetsDir = EMBER_TEST_FIXTURES "/empty";
  ::test_support::TempFolder data("ember-platform-refused");
  settings.dataDir = data.path();
  {
    World world(settings);
    PlatformSettings platform;
    // Sound is off so that only the video driver can decide the outcome. allowOffscreen keeps its
    // default, and that default is what must refuse the driver.
    platform.sound = false;
    const auto opened = DesktopPlatform::Open(world, platform);
    EXPECT_FALSE(opened);
    const std::string& error = opened.error();
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
    EXPECT_NE(error.find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << error;
    world.Frame(OffscreenWorld::FRAME);  // no renderer was left behind
  }
}

TEST(DesktopPlatform, ClosingTakesItsRendererAndSoundCardOutOfTheWorld) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // SDL's stand-in sound card
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WorldSettings settings;
  settings.assetsDir = EMBER_TEST_FIXTURES "/render";
  ::test_support::TempFolder data("ember-platform-close");
  settings.dataDir = data.path();
  {
    // The world is made before the platform and outlives it, which is what lets the test look at
    // the world after the platform has closed.
    World world(settings);
    PlatformSettings platformSettings;
    platformSettings.allowOffscreen = true;
    auto opened = DesktopPlatform::Open(world, platformSettings);
    ASSERT_TRUE(opened) << opened.error();
    auto platform = std::move(opened).value();
    EXPECT_TRUE(platform->soundCard());
    // The pointer form of dynamic_cast gives null for another type, so this tells which device the
    // world holds now.
    EXPECT_NE(dynamic_cast<SdlAudioDevice*>(&world.audio().device()), nullptr);
    platform->Step(OffscreenWorld::FRAME);
    // Destroying the platform must put a silent device back in the world and take the renderer
    // out. Otherwise the frames below would reach objects that no longer exist.
    platform.reset();
    EXPECT_NE(dynamic_cast<SilentAudioDevice*>(&world.audio().device()), nullptr);
    ASSERT_TRUE(world.LoadScene("RenderTest"));
    world.Frame(OffscreenWorld::FRAME);  // draws nothing, crashes nothing
    world.Frame(OffscreenWorld::FRAME);
  }
  ::unsetenv("SDL_AUDIODRIVER");
}

TEST(DesktopPlatform, WithoutASoundCardTheGamePlaysSilentAndSaysSoOnce) {
  ::setenv("SDL_AUDIODRIVER", "no-such-card", 1);
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WorldSettings settings;
  settings.assetsDir = EMBER_TEST_FIXTURES "/empty";
  ::test_support::TempFolder data("ember-platform-silent");
  settings.dataDir = data.path();
  {
    World world(settings);
    PlatformSettings platformSettings;
    platformSettings.allowOffscreen = true;
    // The capture starts before Open, because the message is logged while the platform opens.
    LogCapture log;
    auto opened = DesktopPlatform::Open(world, platformSettings);
    ASSERT_TRUE(opened) << opened.error();
    auto platform = std::move(opened).value();
    EXPECT_FALSE(platform->soundCard());
    EXPECT_NE(dynamic_cast<SilentAudioDevice*>(&world.audio().device()), nullptr);
    // This one is an assertion that stops the test, since the lines below read the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("the game plays without sound"), std::string::npos) << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].level, LogLevel::Error);
  }
  ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace engine
