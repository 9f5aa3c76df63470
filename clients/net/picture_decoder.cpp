/*
 * Decodes a picture held in memory in two passes over the same bytes: the header is parsed first
 * for the dimensions, and only when they fit the pixel limit are the pixels decoded and copied
 * into the image. Refusals go through one local helper that fills the optional error text and
 * returns nothing.
 */
#include "clients/net/picture_decoder.h"

#include <climits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
// A private copy limited to the two formats the service sends pictures in.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace clients::net {

std::optional<engine::Image> DecodePicture(std::string_view bytes, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<engine::Image> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  if (bytes.empty()) return fail("the picture is empty");
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("the picture is too large");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    return fail(std::string("the picture is neither JPEG nor PNG (") + stbi_failure_reason() + ")");
  }
  // Checked before the decode allocates its buffer. The product is computed as long long because
  // it can overflow an int: 4096 x 4096 gives 16777216 and passes, 5000 x 4000 gives 20000000 and
  // is refused.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > PICTURE_PIXEL_LIMIT) {
    return fail("the picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is larger than the " + std::to_string(PICTURE_PIXEL_LIMIT) + " pixels accepted");
  }
  // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (pixels == nullptr) return fail(std::string("the picture cannot be decoded (") + stbi_failure_reason() + ")");
  engine::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  stbi_image_free(pixels);
  return image;
}

}  // namespace clients::net
