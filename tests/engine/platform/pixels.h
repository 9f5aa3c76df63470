/*
 * Turns a captured image into numbers that tests can compare. ForEachPixel clips a region to the
 * image and feeds each pixel to MeanLuminance or Fraction, with PixelAt converting bytes to
 * colours from 0 to 1.
 */
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/math.h"
#include "engine/png.h"
#include "engine/ui/rect.h"

// Reading rendered frames by region and colour, in screen pixels (origin bottom left, y up).
namespace engine::test_support {

// Coordinates outside the image give the nearest edge pixel.
inline Color PixelAt(const Image& image, int x, int y) {
  x = std::clamp(x, 0, image.width - 1);
  y = std::clamp(y, 0, image.height - 1);
  // Rows are stored from the top down while y counts up, so the row is flipped: in an image 400
  // high, y 0 reads row 399. A pixel takes four bytes.
  const std::uint8_t* p =
      &image.rgba[(static_cast<std::size_t>(image.height - 1 - y) * static_cast<std::size_t>(image.width) +
                   static_cast<std::size_t>(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// The weights add up to 1, so white gives 1 and black 0.
inline float Luminance(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Visits every pixel of the image inside the rectangle.
template <class F>
void ForEachPixel(const Image& image, const Rect& region, F&& visit) {
  // Bounds are cut to whole pixels and the upper one is excluded: 10.6 to 12.9 visits 10 and 11.
  const int x0 = std::max(0, static_cast<int>(region.min.x)), x1 = std::min(image.width, static_cast<int>(region.max.x));
  const int y0 = std::max(0, static_cast<int>(region.min.y)), y1 = std::min(image.height, static_cast<int>(region.max.y));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) visit(x, y, PixelAt(image, x, y));
  }
}

inline float MeanLuminance(const Image& image, const Rect& region) {
  double sum = 0;
  int count = 0;
  ForEachPixel(image, region, [&](int, int, Color c) {
    sum += Luminance(c);
    ++count;
  });
  // A region with no pixels on the image gives 0 instead of a division by zero.
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

// The share of the region's pixels for which `test` holds.
template <class Test>
float Fraction(const Image& image, const Rect& region, Test test) {
  int hits = 0, count = 0;
  ForEachPixel(image, region, [&](int, int, Color c) {
    hits += test(c) ? 1 : 0;
    ++count;
  });
  return count > 0 ? static_cast<float>(hits) / static_cast<float>(count) : 0.0f;
}

// The side is twice `half`, so 3 gives a square of 6 by 6 pixels.
inline Rect Around(Vec2 centre, float half) { return {{centre.x - half, centre.y - half}, {centre.x + half, centre.y + half}}; }

}  // namespace engine::test_support
