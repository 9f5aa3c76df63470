/*
 * Checks that a text script of pointer events is parsed into frame order, fed to the input scaled
 * to the window, and refused with a helpful message when a line is wrong. Events reach the input
 * in two steps: Report hands over those of one frame, then BeginFrame makes them visible.
 */
#include "engine/input_script.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/input.h"

namespace engine {
namespace {

TEST(InputScript, ReadsEventsByFrameSkippingCommentsAndBlankLines) {
  // The text mixes a Windows line ending, leading spaces and a tab, all of which must be accepted.
  const auto script = InputScript::Parse(
      "# a tap, then a hold\n"
      "\n"
      "60 press 200 400\r\n"
      "  30\tpress 540 960\n"
      "31 release 540.5 960\n"
      "75 move 250 420\n"
      "90 release 250 420\n",
      "tap.txt");
  ASSERT_TRUE(script) << script.error();
  ASSERT_EQ(script->events().size(), 5u);
  // Events are sorted by frame: the line for 60 comes first in the text but third in the result.
  EXPECT_EQ(script->events()[0].frame, 30);
  EXPECT_EQ(script->events()[1].kind, InputScript::Kind::Release);
  EXPECT_FLOAT_EQ(script->events()[1].position.x, 540.5f);
  EXPECT_EQ(script->events()[2].frame, 60);
  EXPECT_EQ(script->lastFrame(), 90);
}

TEST(InputScript, ReportsAFramesEventsScaledFromTheReferenceScreen) {
  auto script = InputScript::Parse("2 press 1080 1920\n3 move 540 960\n3 release 0 0\n", "s");
  ASSERT_TRUE(script) << script.error();
  Input input;
  const Vec2 window{540, 960};
  // The script has nothing for frame 1, so the pointer stays up.
  script->Report(1, input, window);
  input.BeginFrame();
  EXPECT_FALSE(input.held());
  script->Report(2, input, window);
  input.BeginFrame();
  EXPECT_TRUE(input.wentDown());
  // The window is half the reference size of 1080 by 1920, so each coordinate is halved.
  EXPECT_EQ(input.position(), (Vec2{540, 960})) << "the press at the reference's corner lands on the window's";
  script->Report(3, input, window);
  input.BeginFrame();
  EXPECT_TRUE(input.wentUp()) << "events of one frame keep their order: the move, then the release";
  EXPECT_EQ(input.position(), (Vec2{0, 0}));
}

TEST(InputScript, BadLinesNameTheFileLineAndWhatIsExpected) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"30 press 540\n", "script.txt:1: found 3 words"},
      {"# ok\n0 press 1 2\n", "script.txt:2: frame \"0\" is not a whole number from 1"},
      {"x press 1 2\n", "frame \"x\" is not a whole number"},
      {"3 tap 1 2\n", "kind \"tap\" is not press, release or move"},
      {"3 press 1 two\n", "position \"1 two\" is not two numbers"},
      {"3 press nan 2\n", "position \"nan 2\" is not two numbers"},
  };
  for (const auto& c : cases) {
    const auto script = InputScript::Parse(c.text, "script.txt");
    EXPECT_FALSE(script) << c.text;
    const std::string& error = script.error();
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_NE(error.find("expected \"FRAME press|release|move X Y\""), std::string::npos) << error;
  }
  // An unreadable file is an error of its own, not an empty script.
  const auto missing = InputScript::Read("/nonexistent/script.txt");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error(), "input script /nonexistent/script.txt: cannot be read");
}

}  // namespace
}  // namespace engine
