/*
 * Checks how ClientToBuffer turns a point on the page into a pixel of the drawing buffer: it takes
 * off the canvas's corner, then scales each axis by buffer size over canvas size. A new layout
 * needs only a new row in the table.
 */
#include "engine/platform/canvas_point.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(CanvasPoint, ClientPointsLandOnTheBufferPixelUnderThem) {
  const struct {
    const char* name;
    Vec2 client;
    CanvasRect canvas;
    Vec2 buffer;
    Vec2 expected;
  } cases[] = {
      {"ratio 1, the whole page", {195, 422}, {0, 0, 390, 844}, {390, 844}, {195, 422}},
      {"ratio 2", {100, 800}, {0, 0, 390, 844}, {780, 1688}, {200, 1600}},
      {"ratio 3, the far corner", {390, 844}, {0, 0, 390, 844}, {1170, 2532}, {1170, 2532}},
      {"a centred 9:16 strip on a wide screen", {960, 540}, {656.25f, 0, 607.5f, 1080}, {1215, 2160},
       {607.5f, 1080}},
      {"offset below a bar and scrolled", {40, 130}, {20, 100, 360, 640}, {720, 1280}, {40, 60}},
      {"a buffer drawn at a lower render scale", {195, 422}, {0, 0, 390, 844}, {585, 1266}, {292.5f, 633}},
      {"a letterboxed canvas, the point left of it", {10, 300}, {30, 0, 360, 640}, {1080, 1920}, {-60, 900}},
      {"turned to landscape", {844, 0}, {0, 0, 844, 390}, {2532, 1170}, {2532, 0}},
      {"not laid out yet", {50, 50}, {0, 0, 0, 0}, {1, 1}, {0, 0}},
  };
  // In the scrolled row, x is (40 - 20) * 720 / 360 = 40. Points outside the canvas are not
  // clamped, hence the -60, and a canvas of zero size must give {0, 0}.
  for (const auto& c : cases) {
    const Vec2 at = ClientToBuffer(c.client, c.canvas, c.buffer);
    EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.name;
  }
}

}  // namespace
}  // namespace engine
