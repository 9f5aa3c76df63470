#include "engine/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

std::string View(const Input& input) {
  return std::string(input.wentDown() ? "down " : "") + (input.held() ? "held " : "") + (input.wentUp() ? "up " : "") +
         "at " + std::to_string(static_cast<int>(input.position().x));
}

// A press and a release between two frames are a tap spread over two frames, not lost.
TEST(Input, EachFrameTakesOneButtonChangeAndTheMovesBeforeTheNext) {
  Input input;
  input.ReportMove({1, 0});
  input.ReportPress({2, 0});
  input.ReportMove({3, 0});
  input.ReportRelease({4, 0});
  input.ReportPress({5, 0});
  std::vector<std::string> frames;
  for (int i = 0; i < 5; ++i) {
    input.BeginFrame();
    frames.push_back(View(input));
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"down held at 3", "up at 4", "down held at 5", "held at 5", "held at 5"}));
  input.ReportPress({6, 0});  // already held: only a move
  input.BeginFrame();
  EXPECT_EQ(View(input), "held at 6");
}

}  // namespace
}  // namespace engine
