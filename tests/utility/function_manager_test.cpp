/*
 * Tests delayed actions and character-by-character text reveals of FunctionManager in a stepped
 * test world. The fixture puts the manager on a kept-alive object. Tests start work through it,
 * advance the world with Frames or RunUntil, then read a counter, the label text or the position
 * of the audio source. RunUntil takes a moment on the world's clock, not a duration, so successive
 * calls in a test name rising times. Callbacks capture locals by reference, so they must not come
 * due after those locals are gone.
 */
#include "utility/function_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_clip.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"

namespace com::bramblewick::utility {
namespace {

using spine_testing::SpineWorld;

// Counts how often a source was started: every Play restarts its clip, so a playing source
// whose position went back to 0 was started again.
class FunctionManagerTest : public ::testing::Test {
 protected:
  FunctionManagerTest() {
    engine::Object& toolbox = world->CreateObject("MoxTools");
    toolbox.KeepAlive();
    functions = &toolbox.AddComponent<FunctionManager>();
  }

  // The world's object owns the label, so the reference is good only until that object is
  // destroyed.
  engine::UiLabel& MakeLabel(std::string text) {
    engine::UiLabel& label = world->CreateObject("Label").AddComponent<engine::UiLabel>();
    label.SetText(std::move(text));
    return label;
  }
  engine::AudioSource& MakeSource() {
    engine::AudioSource& source = world->CreateObject("Voice").AddComponent<engine::AudioSource>(false);
    // Five seconds outlasts the one second the longest reveal test runs, so a position near zero
    // means a restart and not a clip that ended.
    source.SetClip(engine::AudioClip::Tone("blip", {.notes = {{880, 5.0f}}}));
    return source;
  }

  SpineWorld world;
  FunctionManager* functions = nullptr;
};

TEST_F(FunctionManagerTest, DelayedActionComesOnALaterFrameEvenWithoutDelay) {
  // A negative delay behaves like zero: nothing runs inside the call, and the action comes in the
  // next frame. It refers to this pass's counter, so it has to run before the pass ends, as the
  // next pass steps the same world.
  for (float delay : {0.0f, -1.0f}) {
    SCOPED_TRACE(delay);
    int called = 0;
    functions->ExecuteAfterSecond(delay, [&called] { ++called; });
    EXPECT_EQ(called, 0);
    world.Frames(1);
    EXPECT_EQ(called, 1);
    world.Frames(3);
    EXPECT_EQ(called, 1);
  }
}

TEST_F(FunctionManagerTest, DelayedActionWaitsGameTime) {
  int called = 0;
  functions->ExecuteAfterSecond(0.5f, [&called] { ++called; });
  world.RunUntil(0.45f);
  EXPECT_EQ(called, 0);
  world.RunUntil(0.52f);
  EXPECT_EQ(called, 1);
}

TEST_F(FunctionManagerTest, DelayedActionDoesNotComeWhileTimeStandsStill) {
  int called = 0;
  functions->ExecuteAfterSecond(0.1f, [&called] { ++called; });
  // The scale changes after the action is queued, so the wait must follow game time as it passes.
  // 100 frames in two seconds make 0.02 s each, or 0.01 s at half speed: nine frames give 0.09 s
  // and two more give 0.11 s, past the 0.1 s delay.
  world->time().SetTimeScale(0);
  world.Frames(100);  // two real seconds
  EXPECT_EQ(called, 0);
  world->time().SetTimeScale(0.5f);
  world.Frames(9);  // 0.09 s of game time
  EXPECT_EQ(called, 0);
  world.Frames(2);
  EXPECT_EQ(called, 1);
}

TEST_F(FunctionManagerTest, EmptyActionIsAllowedAndSeveralRunSideBySide) {
  std::vector<int> order;
  // Queued first but due last: the order follows the delays, not the calls. The empty action falls
  // due together with the one that records 1 and must not keep it from running.
  functions->ExecuteAfterSecond(0.2f, [&order] { order.push_back(2); });
  functions->ExecuteAfterSecond(0.1f, {});
  functions->ExecuteAfterSecond(0.1f, [&order] { order.push_back(1); });
  world.RunUntil(0.3f);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(FunctionManagerTest, DelayedActionSurvivesASceneChange) {
  world.Reopen(spine_testing::FixtureAssets("framework/two_empty_scenes"));
  engine::Object& toolbox = world->CreateObject("MoxTools");
  toolbox.KeepAlive();
  // A manager made after Reopen is used here, since `functions` belongs to the world the fixture
  // opened.
  FunctionManager& kept = toolbox.AddComponent<FunctionManager>();
  world->Start();
  int called = 0;
  kept.ExecuteAfterSecond(0.3f, [&called] { ++called; });
  // One frame passes before the load, so the action is already waiting when the scene changes.
  world.Frames(1);
  ASSERT_TRUE(world->LoadScene(1));
  world.Frames(1);
  ASSERT_EQ(world->activeScene().buildIndex, 1);
  world.RunUntil(0.35f);
  EXPECT_EQ(called, 1);
}

TEST_F(FunctionManagerTest, RevealShowsOneCharacterPerPauseAndThreePausesAfterASpace) {
  engine::UiLabel& label = MakeLabel("ab c");
  engine::AudioSource& voice = MakeSource();
  int called = 0;
  functions->SpeakThisTextMeshValue(&label, 0.1f, &voice, [&called] { ++called; });
  // The first character appears within the call, before a frame has run.
  EXPECT_EQ(label.text(), "a");
  EXPECT_TRUE(voice.isPlaying());
  // Half-way between the moments: 0.1 b, 0.2 space, 0.5 c (0.1 + 0.2 after the space),
  // 0.6 the callback.
  const struct {
    // Samples lie midway between steps, so frame length cannot tip them. At 0.45 s the "c" must
    // still be missing; with a single pause after the space it would have come at 0.3 s. The last
    // row shows that the callback does not repeat.
    float at;
    const char* shown;
    int called;
  } moments[] = {{0.05f, "a", 0}, {0.15f, "ab", 0}, {0.25f, "ab ", 0}, {0.45f, "ab ", 0},
                 {0.55f, "ab c", 0}, {0.65f, "ab c", 1}, {1.0f, "ab c", 1}};
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.at);
    world.RunUntil(moment.at);
    EXPECT_EQ(label.text(), moment.shown);
    EXPECT_EQ(called, moment.called);
  }
}

TEST_F(FunctionManagerTest, RevealPlaysTheSoundOncePerCharacter) {
  engine::UiLabel& label = MakeLabel("abc");
  engine::AudioSource& voice = MakeSource();
  functions->SpeakThisTextMeshValue(&label, 0.1f, &voice, {});
  // The clip lasts five seconds; each character restarts it, so its position never passes the
  // pause since the last character.
  world.RunUntil(0.15f);
  EXPECT_EQ(label.text(), "ab");
  // "b" came at 0.1 s, so the position is about 0.05 s; without the restart it would be about 0.15
  // s.
  EXPECT_LT(voice.time(), 0.1f);
  world.RunUntil(0.25f);
  EXPECT_LT(voice.time(), 0.1f);
  world.RunUntil(0.6f);
  // "c" came at 0.2 s, so the clip has run on for about 0.4 s.
  EXPECT_GT(voice.time(), 0.3f) << "no character after the last restarts it";
}

TEST_F(FunctionManagerTest, RevealOfAnEmptyTextCallsBackAtOncePlayingNothing) {
  engine::UiLabel& label = MakeLabel("");
  engine::AudioSource& voice = MakeSource();
  int called = 0;
  functions->SpeakThisTextMeshValue(&label, 0.1f, &voice, [&called] { ++called; });
  // No frame has run yet, so the callback came inside the call itself.
  EXPECT_EQ(called, 1);
  EXPECT_EQ(label.text(), "");
  EXPECT_FALSE(voice.isPlaying());
}

TEST_F(FunctionManagerTest, SecondRevealOnTheSameLabelTakesThePartlyShownText) {
  engine::UiLabel& label = MakeLabel("abc");
  engine::AudioSource& voice = MakeSource();
  functions->SpeakThisTextMeshValue(&label, 0.1f, &voice, {});
  world.RunUntil(0.15f);
  ASSERT_EQ(label.text(), "ab");
  // This call reads "ab" as its whole text and cuts the label to "a", while the first reveal still
  // has its "c" to add.
  functions->SpeakThisTextMeshValue(&label, 0.1f, &voice, {});
  EXPECT_EQ(label.text(), "a");
  world.RunUntil(1.0f);
  // Both append to the one label: the first its "c" at 0.2 s, the second its "b" at 0.25 s.
  EXPECT_EQ(label.text(), "acb");
}

// With one unit per 0.1 s, "<" shows at once, "b" at 0.1 s, ">" at 0.2 s, "é" at 0.3 s, the
// emoji's halves at 0.4 s and 0.5 s, and the callback follows at 0.6 s.
TEST_F(FunctionManagerTest, RevealStepsThroughUtf16UnitsAndKeepsMarkup) {
  // "é" is one unit, the emoji two; markup is revealed like any other text.
  engine::UiLabel& label = MakeLabel("<b>\xC3\xA9\xF0\x9F\x94\xA5");
  engine::AudioSource& voice = MakeSource();
  int called = 0;
  functions->SpeakThisTextMeshValue(&label, 0.1f, &voice, [&called] { ++called; });
  EXPECT_EQ(label.text(), "<");
  world.RunUntil(0.25f);
  EXPECT_EQ(label.text(), "<b>");
  world.RunUntil(0.35f);
  EXPECT_EQ(label.text(), "<b>\xC3\xA9");
  world.RunUntil(0.45f);
  // A lone half takes three bytes in the label, while the whole emoji takes four.
  EXPECT_EQ(label.text().size(), std::string("<b>\xC3\xA9").size() + 3) << "half of the pair is shown";
  world.RunUntil(0.55f);
  EXPECT_EQ(label.text(), "<b>\xC3\xA9\xF0\x9F\x94\xA5");
  EXPECT_EQ(called, 0);
  world.RunUntil(0.65f);
  EXPECT_EQ(called, 1);
}

TEST_F(FunctionManagerTest, RevealWhoseLabelIsDestroyedEndsWithoutTouchingIt) {
  engine::UiLabel& label = MakeLabel("abcdef");
  engine::AudioSource& voice = MakeSource();
  int called = 0;
  functions->SpeakThisTextMeshValue(&label, 0.1f, &voice, [&called] { ++called; });
  world.RunUntil(0.15f);
  // "ab" is shown and four characters remain. The reveal would have called back at 0.6 s, so
  // running to 1.0 s proves that the callback is dropped with the label.
  label.object().Destroy();
  world.RunUntil(1.0f);  // AddressSanitizer would catch a touch of the freed label
  EXPECT_EQ(called, 0);
}

TEST_F(FunctionManagerTest, RevealWithoutLabelOrSourceSaysWhatIsMissing) {
  engine::LogCapture log;
  engine::AudioSource& voice = MakeSource();
  int called = 0;
  functions->SpeakThisTextMeshValue(nullptr, 0.1f, &voice, [&called] { ++called; });
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no text label given"));
  engine::UiLabel& label = MakeLabel("abc");
  functions->SpeakThisTextMeshValue(&label, 0.1f, nullptr, [&called] { ++called; });
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no audio source given"));
  // The missing source is noticed before the label is cut to its first character, so the text
  // stays whole.
  EXPECT_EQ(label.text(), "abc");
  world.Frames(5);
  EXPECT_EQ(called, 0);
}

}  // namespace
}  // namespace com::bramblewick::utility
