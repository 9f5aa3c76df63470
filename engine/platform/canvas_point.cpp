/*
 * Maps a client point to buffer pixels by offset and scale.
 */
#include "engine/platform/canvas_point.h"

namespace engine {

Vec2 ClientToBuffer(Vec2 client, const CanvasRect& canvas, Vec2 bufferPixels) {
  if (canvas.width <= 0 || canvas.height <= 0) return {0, 0};
  // With left 10, width 100 and buffer width 200, x 60 gives 100.
  return {(client.x - canvas.left) * bufferPixels.x / canvas.width,
          (client.y - canvas.top) * bufferPixels.y / canvas.height};
}

}  // namespace engine
