/*
 * Wraps stb_image for pictures held in memory: one function reads just the size, the other decodes
 * the pixels, and both turn a failure into an Error.
 */
#include "engine/image_decoder.h"

#include <climits>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Only the formats the game reads: PNG textures and the JPEG or PNG pictures services send.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace engine {

Result<ImageSize> ReadImageSize(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, which a larger size would not fit.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return Error{std::to_string(bytes.size()) + " bytes are too many to decode"};
  }
  ImageSize size;
  int channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &size.width, &size.height, &channels) == 0) {
    return Error{stbi_failure_reason()};
  }
  return size;
}

Result<Image> DecodeImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return Error{std::to_string(bytes.size()) + " bytes are too many to decode"};
  }
  Image image;
  int channels = 0;
  // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count and
  // is not used.
  stbi_uc* pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &image.width, &image.height, &channels, 4);
  if (pixels == nullptr) return Error{stbi_failure_reason()};
  // Widened before multiplying: 30000 x 20000 x 4 is 2,400,000,000, more than an int holds.
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  // The pixels were copied into the image, so the decoder's buffer is released here.
  stbi_image_free(pixels);
  return image;
}

}  // namespace engine
