#pragma once

#include "engine/math.h"

namespace engine {

// Where a page's canvas sits, in the page's client coordinates (CSS pixels, y down): what the
// element's bounding client rectangle reports.
struct CanvasRect {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
};

// Where a point in client coordinates falls on the canvas's drawing buffer (buffer pixels,
// y down). The buffer is stretched over the whole rectangle, so the mapping holds at any pixel
// ratio or render scale, wherever the canvas is placed, and after a resize or a rotation, as
// long as the rectangle and the buffer size are the current ones. A canvas not laid out
// (an empty rectangle) maps everything to the buffer's origin.
Vec2 ClientToBuffer(Vec2 client, const CanvasRect& canvas, Vec2 bufferPixels);

}  // namespace engine
